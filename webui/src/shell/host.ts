// What the page may do where it runs, and how. One implementation for the desktop shell and one for
// an ordinary browser, chosen once when the script loads; the rest of the page asks `host` and never
// tests where it runs.
import { browser_host } from './browser_host';
import type { DataDirRefusal } from './injected';
import type { CreatedTorrent, ShellTorrentRequest, UpdateStatus } from './replies';
import { shell_host } from './shell_host';
import { IN_SHELL } from './shell_objects';
import type { ShellWindow } from './shell_objects';

export type WindowControls = Pick<ShellWindow, 'minimize' | 'toggleMaximize' | 'close'> & {
  startDragging?(): Promise<unknown>;
};

/** Start with the system. */
export interface AutostartControl {
  available(): boolean;
  /** False on any error. */
  isEnabled(): Promise<boolean>;
  /** Errors are ignored: callers read the state again. */
  set(on: boolean): Promise<void>;
}

export type InstallKind = 'installed' | 'portable';

export interface Host {
  /** Folder and file pickers exist: fields get a Browse button. */
  readonly picksPaths: boolean;
  /** Files and folders on this machine can be opened and revealed. */
  readonly opensPaths: boolean;
  /** The program updates itself: the silent check and the about section's controls. */
  readonly updates: boolean;
  /** The engine admits the page by itself: the login screen asks once more, and there is no log out. */
  readonly signsInItself: boolean;
  /** The page draws the window's own title bar, which carries the brand. */
  readonly drawsTitleBar: boolean;
  /** How the running program is installed; null when the page runs in a browser. */
  install_kind(): InstallKind | null;

  shell_version(): string;
  /** The data folder in use, in native form, or the empty text. */
  shell_data_dir(): string;
  /** The folder passed over for the data, and why; null when none was. */
  shell_data_dir_refusal(): DataDirRefusal | null;
  /** The search-plugin files installed with the program, as paths. */
  shipped_plugin_sources(): string[];
  /** Takes every pending add the shell has pushed so far. */
  drain_pending_adds(): unknown[];
  /** Tells the shell that the pending adds with these ids are done with: it forgets them. */
  acknowledge_pending_adds(ids: string[]): void;

  /** Opens a file or folder with its default application; false when it cannot. */
  shell_open_path(path: string): boolean;
  /** `handler` gets each path that `shell_open_path` sent but the system could not open, and why. */
  on_open_failure(handler: (path: string, reason: string) => void): void;
  /** Shows a file selected in the file manager; false when it cannot. */
  shell_reveal_path(path: string): boolean;
  /** Registers Kivo for magnet links and .torrent files; false when it cannot. */
  set_default_handler(): boolean;
  /** Moves the data folder and restarts the program; the empty text selects the default folder. */
  request_data_dir_change(dir: string): void;
  send_start_minimized(on: unknown): void;
  /** Quits the program, or closes the browser window. */
  quit_app(): void;
  hide_to_tray(): void;
  /** "shutdown", "sleep" or "quit". */
  send_power_action(action: string): void;
  send_close_to_tray(on: unknown): void;

  /** The clipboard's text; the empty text when it cannot be read. */
  read_clipboard_via_shell(): Promise<string>;
  request_update_check(): Promise<UpdateStatus>;
  /** Starts the update install; resolves only when there is no update or it failed. */
  request_update_install(): Promise<UpdateStatus>;
  /** `handler` gets the download percentage (or null) for each received chunk of an update. */
  on_update_progress(handler: (percent: number | null) => void): void;
  /** Paths of the search-plugin files the user picked; an empty list when none. */
  pick_plugin_files(): Promise<string[]>;
  /** Saves a dropped plugin file in a temporary folder; its path, or the empty text. */
  save_plugin_via_shell(name: string, bytes: Uint8Array): Promise<string>;
  /** A folder the user picked, or the empty text. */
  pick_folder(): Promise<string>;
  /** A file the user picked, or the empty text. */
  pick_file(): Promise<string>;
  /** Has the shell create a torrent from a file or folder; null when there is no shell to ask. */
  create_torrent_via_shell(request: ShellTorrentRequest): Promise<CreatedTorrent | null>;

  /** The controller of the main window, or null when there is none. */
  main_window_controls(): WindowControls | null;
  /** Calls `handler` with the payload of every shell event `name`. */
  listen_shell_event(name: string, handler: (payload: unknown) => void): void;
  /** Opens an http or https link in the user's browser; any other link is refused. */
  open_external_url(url: string): void;
  /** Shows a desktop notification when the user allows it; never fails. */
  show_desktop_notification(title: string, body: string): Promise<void>;
  readonly autostart: AutostartControl;
}

/** The host the page runs on. Tests put in a fake one with `use_host`. */
export let host: Host = IN_SHELL ? shell_host : browser_host;

export function use_host(next: Host): void {
  host = next;
}
