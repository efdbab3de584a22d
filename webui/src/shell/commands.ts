// Command senders: each sends only inside the shell (see the payloads in the bridge protocol).
import { IN_SHELL } from './host';
import { ms, navigate_page } from './send';

const flag = (on: unknown) => (on ? '1' : '0');

/** Navigates to `prefix` + the clock, without checking `IN_SHELL` (its callers do). */
export function send_timestamped_command(prefix: string): void {
  navigate_page(prefix + ms());
}

function send_path(prefix: string, path: string): boolean {
  if (!IN_SHELL) return false;
  navigate_page(`${prefix}${ms()}:${encodeURIComponent(path)}`);
  return true;
}

/** Opens a file or folder with the default application; false outside the shell. */
export function shell_open_path(path: string): boolean {
  return send_path('kivo-open:', path);
}

/** Shows a file selected in the file manager; false outside the shell. */
export function shell_reveal_path(path: string): boolean {
  return send_path('kivo-reveal:', path);
}

/** Registers Kivo for magnet links and .torrent files; false outside the shell. */
export function set_default_handler(): boolean {
  if (!IN_SHELL) return false;
  send_timestamped_command('kivo-setdefault:');
  return true;
}

/** Moves the data folder and restarts the application; the empty text selects the default folder. */
export function request_data_dir_change(dir: string): void {
  if (IN_SHELL) navigate_page('kivo-setdatadir:' + encodeURIComponent(dir));
}

export function send_start_minimized(on: unknown): void {
  if (IN_SHELL) navigate_page('kivo-setstartmin:' + flag(on));
}

/** Quits the application; outside the shell closes the browser window. */
export function quit_app(): void {
  if (IN_SHELL) send_timestamped_command('kivo-quit:');
  else window.close();
}

export function hide_to_tray(): void {
  if (IN_SHELL) send_timestamped_command('kivo-hide:');
}

/** "shutdown", "sleep" or "quit". */
export function send_power_action(action: string): void {
  if (IN_SHELL) navigate_page(`kivo-power:${ms()}:${action}`);
}

export function send_close_to_tray(on: unknown): void {
  if (IN_SHELL) navigate_page(`kivo-setclosetotray:${ms()}:${flag(on)}`);
}
