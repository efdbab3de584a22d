// Values the shell injects into every engine page after it loaded.

interface InjectedGlobals {
  __KIVO_VERSION__?: unknown;
  __KIVO_PORTABLE__?: unknown;
  __KIVO_DATADIR__?: unknown;
  __KIVO_PLUGINS__?: unknown;
  __KIVO_DATADIR_REFUSED__?: unknown;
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

/** Why a folder could not hold Kivo's data (the configured one, or a data root passed over). */
export type DataDirRefusal = {
  folder: string;
  reason: 'other-owner' | 'writable-by-all' | 'writable-by-group' | 'link' | 'relative' | 'not-writable';
};

const REFUSAL_REASONS: readonly string[] = [
  'other-owner',
  'writable-by-all',
  'writable-by-group',
  'link',
  'relative',
  'not-writable',
];

/** The folder the shell passed over for Kivo's data and why, or null. */
export function shell_data_dir_refusal(): DataDirRefusal | null {
  const r = g().__KIVO_DATADIR_REFUSED__ as { folder?: unknown; reason?: unknown } | null | undefined;
  if (typeof r !== 'object' || r === null || typeof r.folder !== 'string' || typeof r.reason !== 'string') return null;
  return REFUSAL_REASONS.includes(r.reason) ? { folder: r.folder, reason: r.reason as DataDirRefusal['reason'] } : null;
}

/** The search-plugin files installed with the program, as paths; empty outside the shell. */
export function shipped_plugin_sources(): string[] {
  const list = g().__KIVO_PLUGINS__;
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === 'string') : [];
}
