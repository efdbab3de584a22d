// The window listeners of the root component, wired to the stores.
import { EngineApi } from '../../api';
import { app_prefs, toast_store, torrent_store, ui_store } from '../../stores';
import { t } from '../../i18n';
import { host } from '../../shell';
import { make_clipboard_offer } from './clipboard_offer';
import { handle_window_drop } from './drop';
import { handle_shortcut_keys } from './shortcuts';

export const check_clipboard_for_magnet = make_clipboard_offer({
  prefs: app_prefs,
  torrents: torrent_store,
  ui: ui_store,
  toasts: toast_store,
  t,
  read_clipboard: host.read_clipboard_via_shell,
});

export function on_key_down(e: KeyboardEvent): void {
  handle_shortcut_keys(e, { torrents: torrent_store, ui: ui_store, api: EngineApi });
}

export function on_drop(e: DragEvent): void {
  handle_window_drop(e, { prefs: app_prefs, torrents: torrent_store, ui: ui_store, api: EngineApi });
}

export function suppress_native_context_menu(e: MouseEvent): void {
  const target = e.target;
  if (
    target instanceof HTMLElement &&
    (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)
  )
    return;
  e.preventDefault();
}
