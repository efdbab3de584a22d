// Loads a fresh copy of the shell module with the given injected objects and a spied location,
// and gives the host it chose.
import { vi } from 'vitest';
import { browser_host } from './browser_host';
import { use_host, type Host } from './host';
import type { ShellApi, ShellIpc } from './shell_objects';

export interface Loaded {
  host: Host;
  module: typeof import('./index');
  /** The URLs the commands navigated to, one call each. */
  assign: ReturnType<typeof vi.fn>;
}

export async function load_shell(objects: { ipc?: ShellIpc; api?: ShellApi } = {}): Promise<Loaded> {
  vi.resetModules();
  const g = globalThis as unknown as Record<string, unknown>;
  delete g.__KIVO_IPC__;
  delete g.__KIVO_SHELL__;
  if (objects.ipc) g.__KIVO_IPC__ = objects.ipc;
  if (objects.api) g.__KIVO_SHELL__ = objects.api;
  // The commands' navigations, by the links they follow.
  const assign = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    assign(this.getAttribute('href'));
  });
  const module = await import('./index');
  return { host: module.host, module, assign };
}

/** An IPC object whose invoke answers through `answer`. */
export function fake_ipc(answer: (command: string, args?: Record<string, unknown>) => unknown = () => undefined) {
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => answer(command, args));
  return { invoke };
}

/** Makes `host` the browser host with `over` laid on it; `use_host(browser_host)` puts it back. */
export function use_fake_host(over: Partial<Host>): Host {
  const fake = { ...browser_host, ...over };
  use_host(fake);
  return fake;
}
