# Owns the clipboard of $DISPLAY with the text read from the standard input, says "ready" once it
# does, and keeps it until killed.
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib
text = sys.stdin.buffer.read().decode('utf-8')
cb = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
cb.set_text(text, -1)
def ready():
    print('ready', flush=True)
    return False
GLib.idle_add(ready)
Gtk.main()
