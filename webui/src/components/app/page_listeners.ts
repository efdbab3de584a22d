// Listeners that belong to the page rather than to a component; installed once.
import { toast_store, torrent_store } from '../../stores';
import { t } from '../../i18n';
import { show_unhandled_rejection } from './rejection';

let installed = false;

export function install_page_listeners(): void {
  if (installed) return;
  installed = true;
  // Deletes still inside their undo window are sent before the page goes away.
  window.addEventListener('pagehide', () => torrent_store.flushPendingDeletes());
  window.addEventListener('unhandledrejection', (e) => show_unhandled_rejection(e, toast_store, t));
}
