// Command senders of the shell host (see the payloads in the bridge protocol).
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
  return send_path('kivo-open:', path);
}

export function shell_reveal_path(path: string): boolean {
  return send_path('kivo-reveal:', path);
}

export function set_default_handler(): boolean {
  send_timestamped_command('kivo-setdefault:');
  return true;
}

export function request_data_dir_change(dir: string): void {
  navigate_page('kivo-setdatadir:' + encodeURIComponent(dir));
}

export function send_start_minimized(on: unknown): void {
  navigate_page('kivo-setstartmin:' + flag(on));
}

export function quit_app(): void {
  send_timestamped_command('kivo-quit:');
}

export function hide_to_tray(): void {
  send_timestamped_command('kivo-hide:');
}

export function send_power_action(action: string): void {
  navigate_page(`kivo-power:${ms()}:${action}`);
}

export function send_close_to_tray(on: unknown): void {
  navigate_page(`kivo-setclosetotray:${ms()}:${flag(on)}`);
}
