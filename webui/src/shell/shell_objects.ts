// How the desktop shell exposes itself to the page. The shell injects two
// global objects before the page's own script runs: an IPC object (command invoke) and an API object
// (current window, event listening). Either may be missing; outside the shell both are.

export type InvokeArgs = Record<string, unknown>;

export interface ShellIpc {
  invoke(command: string, args?: InvokeArgs): Promise<unknown>;
}

export interface ShellWindow {
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  startDragging?(): Promise<unknown>;
  isMaximized?(): Promise<boolean>;
}

export interface ShellEvent {
  payload: unknown;
}

export interface ShellApi {
  window?: { getCurrentWindow(): ShellWindow };
  event?: { listen(name: string, handler: (event: ShellEvent) => void): unknown };
}

interface ShellGlobals {
  __KIVO_IPC__?: ShellIpc;
  __KIVO_SHELL__?: ShellApi;
}

/** Reads the two injected objects from the page's global object. */
export function find_shell_objects(): { ipc: ShellIpc | null; api: ShellApi | null } {
  const g = globalThis as unknown as ShellGlobals;
  const ipc = g.__KIVO_IPC__ && typeof g.__KIVO_IPC__.invoke === 'function' ? g.__KIVO_IPC__ : null;
  const api = g.__KIVO_SHELL__ && typeof g.__KIVO_SHELL__ === 'object' ? g.__KIVO_SHELL__ : null;
  return { ipc, api };
}

const found = find_shell_objects();

/** The shell's IPC object, kept from when the script loaded. */
export const SHELL_IPC: ShellIpc | null = found.ipc;
/** The shell's global API object, kept from when the script loaded. */
export const SHELL_API: ShellApi | null = found.api;
/** True when the page runs inside the desktop shell. */
export const IN_SHELL: boolean = SHELL_IPC !== null;
