// The engine's search plugins as the page reads them, and what an install really changed.
import type { SearchPlugin } from '../../api';

/** The plugins of a search/plugins reply: only a list counts, and only entries named by text. */
export function normalize_plugins(reply: unknown): SearchPlugin[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(
    (p): p is SearchPlugin => p !== null && typeof p === 'object' && typeof (p as SearchPlugin).name === 'string',
  );
}

/** The plugin sources typed into the manager: pieces between white space and commas. */
export function split_plugin_urls(text: string): string[] {
  return text.split(/[\s,]+/).filter(Boolean);
}

/**
 * How many plugins an install added or updated. The engine answers every install request alike,
 * also for a missing, broken or already installed file, so only the lists tell.
 */
export function count_installed(before: readonly SearchPlugin[], after: readonly SearchPlugin[]): number {
  const versions = new Map(before.map((p) => [p.name, String(p.version ?? '')]));
  return after.filter((p) => versions.get(p.name) !== String(p.version ?? '')).length;
}

/** A file dropped on the manager that is worth handing over. */
export const is_plugin_file = (name: string) => name.toLowerCase().endsWith('.py');
