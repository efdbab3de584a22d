// Everything the page needs of the desktop shell. Other modules import from here only.
export { host, use_host } from './host';
export type { AutostartControl, Host, InstallKind, WindowControls } from './host';
export { base64_to_bytes, base64_to_blobs_in_steps, bytes_to_base64 } from './base64';
export { is_web_url } from './services';
export {
  CLIPBOARD_REPLY_TIMEOUT_MS,
  UPDATE_CHECK_REPLY_TIMEOUT_MS,
  PLUGIN_SAVE_REPLY_TIMEOUT_MS,
  PICKER_REPLY_TIMEOUT_MS,
  CREATOR_REPLY_TIMEOUT_MS,
} from './replies';
export type { CreatedTorrent, ShellTorrentRequest, UpdateStatus } from './replies';
