// How one sync/maindata reply updates the page's copy of the engine's state.
import type { Category, MainData, Torrent } from '../api';
import { is_plain_object } from './storage';

/** Torrents after the reply's partial records: absent fields keep their old values. */
export function merge_torrents(
  current: Record<string, Torrent>,
  partials: MainData['torrents'],
): Record<string, Torrent> {
  const next = { ...current };
  if (!partials) return next;
  if (!is_plain_object(partials)) throw new TypeError('malformed torrents');
  for (const [hash, partial] of Object.entries(partials)) {
    next[hash] = { ...(next[hash] ?? {}), hash, ...partial } as Torrent;
  }
  return next;
}

export function merge_categories(
  current: Record<string, Category>,
  reply: MainData,
  full: boolean,
): Record<string, Category> {
  const next = full ? { ...(reply.categories ?? {}) } : { ...current, ...(reply.categories ?? {}) };
  for (const name of reply.categories_removed ?? []) delete next[name];
  return next;
}

export function merge_tags(current: readonly string[], reply: MainData, full: boolean): string[] {
  const base = full ? [...(reply.tags ?? [])] : [...current, ...(reply.tags ?? [])];
  const removed = new Set(reply.tags_removed ?? []);
  return [...new Set(base)].filter((t) => !removed.has(t));
}
