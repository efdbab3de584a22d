// The host in an ordinary browser: no shell to ask, so every command does nothing or its browser
// equivalent, and every wait ends at once with its empty value. Pending adds and the plugin list
// are still taken from wherever they were put.
import type { Host } from './host';
import { shipped_plugin_sources } from './injected';
import { drain_pending_adds } from './pending_adds';
import type { UpdateStatus } from './replies';
import { is_web_url } from './services';

const NOT_IN_SHELL: UpdateStatus = { status: 'error', detail: 'Kivo is not running in the desktop app' };
const nothing = () => {};

async function read_clipboard(): Promise<string> {
  try {
    return (await navigator.clipboard.readText()) ?? '';
  } catch {
    return '';
  }
}

async function show_web_notification(title: string, body: string): Promise<void> {
  if (typeof Notification === 'undefined') return;
  try {
    if (Notification.permission === 'granted') {
      new Notification(title, { body });
    } else if (Notification.permission !== 'denied') {
      if ((await Notification.requestPermission()) === 'granted') new Notification(title, { body });
    }
  } catch {
    // Notifications are a courtesy.
  }
}

export const browser_host: Host = {
  picksPaths: false,
  opensPaths: false,
  updates: false,
  signsInItself: false,
  drawsTitleBar: false,
  install_kind: () => null,

  shell_version: () => '',
  shell_data_dir: () => '',
  shell_data_dir_refusal: () => null,
  shipped_plugin_sources,
  drain_pending_adds,
  acknowledge_pending_adds: nothing,

  shell_open_path: () => false,
  // Nothing is opened, so nothing fails.
  on_open_failure: () => {},
  shell_reveal_path: () => false,
  set_default_handler: () => false,
  request_data_dir_change: nothing,
  send_start_minimized: nothing,
  quit_app: () => window.close(),
  hide_to_tray: nothing,
  send_power_action: nothing,
  send_close_to_tray: nothing,

  read_clipboard_via_shell: read_clipboard,
  request_update_check: async () => NOT_IN_SHELL,
  request_update_install: async () => NOT_IN_SHELL,
  on_update_progress: nothing,
  pick_plugin_files: async () => [],
  save_plugin_via_shell: async () => '',
  pick_folder: async () => '',
  pick_file: async () => '',
  create_torrent_via_shell: async () => null,

  main_window_controls: () => null,
  listen_shell_event: nothing,
  open_external_url: (url) => {
    if (is_web_url(url)) window.open(url, '_blank', 'noopener');
  },
  show_desktop_notification: show_web_notification,
  autostart: {
    available: () => false,
    isEnabled: async () => false,
    set: async () => {},
  },
};
