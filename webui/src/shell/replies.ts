// Senders of the shell host that wait for the shell's reply callback. Each callback is one global slot: a newer call
// takes it over, and an older call still waiting then ends only through its own timer.
import { bytes_to_base64 } from './base64';
import { CALLBACK, COMMAND, type Callback } from './bridge_protocol';
import { ms, navigate_page } from './send';

export const CLIPBOARD_REPLY_TIMEOUT_MS = 3000;
export const UPDATE_CHECK_REPLY_TIMEOUT_MS = 20000;
export const PLUGIN_SAVE_REPLY_TIMEOUT_MS = 20000;
export const PICKER_REPLY_TIMEOUT_MS = 120000;
/** Hashing a large folder takes a while. */
export const CREATOR_REPLY_TIMEOUT_MS = 30 * 60 * 1000;

export type UpdateStatus =
  | { status: 'available'; version: string; notes: string | null }
  | { status: 'latest' }
  | { status: 'error'; detail: string };

function install(name: Callback, fn: (value: unknown) => void): void {
  (globalThis as unknown as Record<string, unknown>)[name] = fn;
}

/** Installs `callback`, sends `url`, and resolves with the reply's value or `fallback` after `timeoutMs`. */
function wait_for_reply<T>(
  callback: Callback,
  url: string,
  timeoutMs: number | null,
  fallback: T,
  convert: (value: unknown) => T,
): Promise<T> {
  return new Promise((resolve) => {
    const timer = timeoutMs === null ? null : setTimeout(() => resolve(fallback), timeoutMs);
    install(callback, (value) => {
      if (timer !== null) clearTimeout(timer);
      resolve(convert(value));
    });
    navigate_page(url);
  });
}

const as_text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));
const as_list = (v: unknown) => (Array.isArray(v) ? (v as string[]) : []);

/** The clipboard's text; the empty text when it cannot be read. */
export function read_clipboard_via_shell(): Promise<string> {
  return wait_for_reply(CALLBACK.clip, COMMAND.readClip + ms(), CLIPBOARD_REPLY_TIMEOUT_MS, '', as_text);
}

function update_request(prefix: string, timeoutMs: number | null): Promise<UpdateStatus> {
  return wait_for_reply<UpdateStatus>(
    CALLBACK.updateResult,
    prefix + ms(),
    timeoutMs,
    { status: 'error', detail: 'timeout' },
    (v) => v as UpdateStatus,
  );
}

export function request_update_check(): Promise<UpdateStatus> {
  return update_request(COMMAND.checkUpdate, UPDATE_CHECK_REPLY_TIMEOUT_MS);
}

/** Starts the update install; resolves only when the shell reports no update or a failure. */
export function request_update_install(): Promise<UpdateStatus> {
  return update_request(COMMAND.installUpdate, null);
}

/** `handler` gets the download percentage (or null) for each received chunk of an update. */
export function on_update_progress(handler: (percent: number | null) => void): void {
  install(CALLBACK.updateProgress, handler as (value: unknown) => void);
}

/** Paths of the search-plugin files the user picked; an empty list when none. */
export function pick_plugin_files(): Promise<string[]> {
  return wait_for_reply(CALLBACK.pluginPicked, COMMAND.pickPlugin + ms(), PICKER_REPLY_TIMEOUT_MS, [], as_list);
}

/** Saves a dropped plugin file in a temporary folder; its path, or the empty text. */
export function save_plugin_via_shell(name: string, bytes: Uint8Array): Promise<string> {
  const payload = bytes_to_base64(new TextEncoder().encode(name)) + '|' + bytes_to_base64(bytes);
  const url = COMMAND.savePluginTmp + encodeURIComponent(payload);
  return wait_for_reply(CALLBACK.pluginTmp, url, PLUGIN_SAVE_REPLY_TIMEOUT_MS, '', as_text);
}

/** A folder the user picked, or the empty text. */
export function pick_folder(): Promise<string> {
  return wait_for_reply(CALLBACK.folderPicked, COMMAND.pickFolder + ms(), PICKER_REPLY_TIMEOUT_MS, '', as_text);
}

/** A file the user picked, or the empty text. */
export function pick_file(): Promise<string> {
  return wait_for_reply(CALLBACK.filePicked, COMMAND.pickFile + ms(), PICKER_REPLY_TIMEOUT_MS, '', as_text);
}

export interface ShellTorrentRequest {
  sourcePath: string;
  /** Tracker URLs joined with "|"; an empty entry starts the next tier. */
  trackers: string;
  private: boolean;
}

/**
 * A torrent the shell made: its name, the source's parent folder, the .torrent's bytes and where the
 * shell keeps that file; or why not.
 */
export type CreatedTorrent =
  { name: string; savePath: string; dataBase64: string; torrentPath: string } | { error: string };

const as_created = (v: unknown): CreatedTorrent => {
  const r = (typeof v === 'object' && v !== null ? v : {}) as Record<string, unknown>;
  const { dataBase64, name, savePath, torrentPath } = r;
  if (
    typeof dataBase64 === 'string' &&
    typeof name === 'string' &&
    typeof savePath === 'string' &&
    typeof torrentPath === 'string'
  ) {
    return { name, savePath, dataBase64, torrentPath };
  }
  return { error: typeof r.error === 'string' && r.error ? r.error : 'no torrent' };
};

/** Has the shell create a torrent from a file or folder. */
export function create_torrent_via_shell(request: ShellTorrentRequest): Promise<CreatedTorrent> {
  const url = `${COMMAND.createTorrent}${ms()}:${encodeURIComponent(JSON.stringify(request))}`;
  return wait_for_reply(CALLBACK.torrentCreated, url, CREATOR_REPLY_TIMEOUT_MS, { error: 'timeout' }, as_created);
}

/**
 * `handler` gets each path that the shell could not open, with the shell's reason. The shell answers
 * every open; one callback stays installed for all of them.
 */
export function on_open_failure(handler: (path: string, reason: string) => void): void {
  install(CALLBACK.opened, (value) => {
    const r = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
    if (typeof r.error === 'string' && r.error) handler(typeof r.path === 'string' ? r.path : '', r.error);
  });
}
