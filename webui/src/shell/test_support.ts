// Loads a fresh copy of the shell module with the given injected objects and a spied location.
import { vi } from 'vitest';
import type { ShellApi, ShellIpc } from './host';

export interface Loaded {
  shell: typeof import('./index');
  assign: ReturnType<typeof vi.fn>;
}

export async function load_shell(objects: { ipc?: ShellIpc; api?: ShellApi } = {}): Promise<Loaded> {
  vi.resetModules();
  const g = globalThis as unknown as Record<string, unknown>;
  delete g.__KIVO_IPC__;
  delete g.__KIVO_SHELL__;
  if (objects.ipc) g.__KIVO_IPC__ = objects.ipc;
  if (objects.api) g.__KIVO_SHELL__ = objects.api;
  const assign = vi.fn();
  vi.stubGlobal('location', { assign });
  const shell = await import('./index');
  return { shell, assign };
}

/** An IPC object whose invoke answers through `answer`. */
export function fake_ipc(answer: (command: string, args?: Record<string, unknown>) => unknown = () => undefined) {
  const invoke = vi.fn(async (command: string, args?: Record<string, unknown>) => answer(command, args));
  return { invoke };
}
