// The navigation commands of the shell host: navigations the shell takes as commands (see the payloads in
// the bridge protocol). Its calls that answer go through the IPC, in services.ts.
import { COMMAND } from './bridge_protocol';
import { ms, navigate_page } from './send';

const flag = (on: unknown) => (on ? '1' : '0');

/** Navigates to `prefix` + the clock. */
export function send_timestamped_command(prefix: string): void {
  navigate_page(prefix + ms());
}

function send_path(prefix: string, path: string): boolean {
  navigate_page(`${prefix}${ms()}:${encodeURIComponent(path)}`);
  return true;
}

export function shell_open_path(path: string): boolean {
  return send_path(COMMAND.open, path);
}

export function shell_reveal_path(path: string): boolean {
  return send_path(COMMAND.reveal, path);
}

export function set_default_handler(): boolean {
  send_timestamped_command(COMMAND.setDefault);
  return true;
}

export function request_data_dir_change(dir: string): void {
  navigate_page(COMMAND.setDataDir + encodeURIComponent(dir));
}

export function send_start_minimized(on: unknown): void {
  navigate_page(COMMAND.setStartMin + flag(on));
}

export function quit_app(): void {
  send_timestamped_command(COMMAND.quit);
}

export function hide_to_tray(): void {
  send_timestamped_command(COMMAND.hide);
}

export function send_power_action(action: string): void {
  navigate_page(`${COMMAND.power}${ms()}:${action}`);
}

/** The shell keeps each pending add until the page has it: the engine answered, or the user closed its dialog. */
export function acknowledge_pending_adds(ids: string[]): void {
  if (ids.length > 0) navigate_page(`${COMMAND.added}${ms()}:${ids.map(encodeURIComponent).join(',')}`);
}

export function send_close_to_tray(on: unknown): void {
  navigate_page(`${COMMAND.setCloseToTray}${ms()}:${flag(on)}`);
}
