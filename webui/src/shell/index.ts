// Everything the page needs of the desktop shell. Other modules import from here only.
export { IN_SHELL } from './host';
export type { ShellWindow } from './host';
export { base64_to_bytes, bytes_to_base64 } from './base64';
export { shell_version, shell_is_portable, shell_data_dir, shipped_plugin_sources } from './injected';
export {
  send_timestamped_command,
  shell_open_path,
  shell_reveal_path,
  set_default_handler,
  request_data_dir_change,
  send_start_minimized,
  quit_app,
  hide_to_tray,
  send_power_action,
  send_close_to_tray,
} from './commands';
export {
  CLIPBOARD_REPLY_TIMEOUT_MS,
  UPDATE_CHECK_REPLY_TIMEOUT_MS,
  PLUGIN_SAVE_REPLY_TIMEOUT_MS,
  PICKER_REPLY_TIMEOUT_MS,
  read_clipboard_via_shell,
  request_update_check,
  request_update_install,
  on_update_progress,
  pick_plugin_files,
  save_plugin_via_shell,
  pick_folder,
  pick_file,
  CREATOR_REPLY_TIMEOUT_MS,
  create_torrent_via_shell,
} from './replies';
export type { CreatedTorrent, ShellTorrentRequest, UpdateStatus } from './replies';
export {
  shell_invoke,
  main_window_controls,
  listen_shell_event,
  open_external_url,
  is_web_url,
  show_desktop_notification,
  AutostartControl,
} from './services';
export type { WindowControls } from './services';
export { drain_pending_adds } from './pending_adds';
