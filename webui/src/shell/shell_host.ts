// The host inside the desktop shell: commands travel through the page bridge, services through the
// shell's injected objects.
import * as commands from './navigation_command';
import type { Host } from './host';
import {
  shell_data_dir,
  shell_data_dir_refusal,
  shell_is_portable,
  shell_version,
  shipped_plugin_sources,
} from './injected';
import { drain_pending_adds } from './pending_adds';
import * as replies from './replies';
import * as services from './services';

export const shell_host: Host = {
  picksPaths: true,
  opensPaths: true,
  updates: true,
  signsInItself: true,
  drawsTitleBar: true,
  install_kind: () => (shell_is_portable() ? 'portable' : 'installed'),

  shell_version,
  shell_data_dir,
  shell_data_dir_refusal,
  shipped_plugin_sources,
  drain_pending_adds,
  acknowledge_pending_adds: commands.acknowledge_pending_adds,

  shell_open_path: commands.shell_open_path,
  on_open_failure: replies.on_open_failure,
  shell_reveal_path: commands.shell_reveal_path,
  set_default_handler: commands.set_default_handler,
  request_data_dir_change: commands.request_data_dir_change,
  send_start_minimized: commands.send_start_minimized,
  quit_app: commands.quit_app,
  hide_to_tray: commands.hide_to_tray,
  send_power_action: commands.send_power_action,
  send_close_to_tray: commands.send_close_to_tray,

  read_clipboard_via_shell: replies.read_clipboard_via_shell,
  request_update_check: replies.request_update_check,
  request_update_install: replies.request_update_install,
  on_update_progress: replies.on_update_progress,
  pick_plugin_files: replies.pick_plugin_files,
  save_plugin_via_shell: replies.save_plugin_via_shell,
  pick_folder: replies.pick_folder,
  pick_file: replies.pick_file,
  create_torrent_via_shell: replies.create_torrent_via_shell,

  main_window_controls: services.main_window_controls,
  listen_shell_event: services.listen_shell_event,
  open_external_url: services.open_external_url,
  show_desktop_notification: services.show_desktop_notification,
  autostart: services.shell_autostart,
};
