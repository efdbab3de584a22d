// The action table's context for the page itself: its stores, the engine client and the host.
import { EngineApi } from '../../api';
import { host } from '../../shell';
import { app_prefs, torrent_store, ui_store } from '../../stores';
import { quit_after_deletes } from '../frame/close';
import { clear_completed, remove_with_undo } from './removal';

export const page_actions = {
  api: EngineApi,
  torrents: torrent_store,
  ui: ui_store,
  prefs: app_prefs,
  remove_with_undo,
  clear_completed,
  // "quit" from the tray (its Quit, a close request) ends Kivo the same way as the page's own Quit.
  quit: quit_after_deletes(torrent_store, () => host.quit_app()),
};
