// Values the shell injects into every engine page after it loaded.

interface InjectedGlobals {
  __KIVO_VERSION__?: unknown;
  __KIVO_PORTABLE__?: unknown;
  __KIVO_DATADIR__?: unknown;
  __KIVO_PLUGINS__?: unknown;
}

const g = () => globalThis as unknown as InjectedGlobals;
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The shell's version ("0.3.45"), or the empty text outside the shell. */
export function shell_version(): string {
  return text(g().__KIVO_VERSION__);
}

export function shell_is_portable(): boolean {
  return Boolean(g().__KIVO_PORTABLE__);
}

/** The data folder in use, in native form, or the empty text. */
export function shell_data_dir(): string {
  return text(g().__KIVO_DATADIR__);
}

/** The search-plugin files installed with the program, as paths; empty outside the shell. */
export function shipped_plugin_sources(): string[] {
  const list = g().__KIVO_PLUGINS__;
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === 'string') : [];
}
