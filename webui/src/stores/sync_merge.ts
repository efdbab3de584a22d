// How one sync/maindata reply updates the page's copy of the engine's state.
import type { Category, MainData, Torrent } from '../api';
import { is_plain_object } from './storage';
import { DOWNLOADING_STATES } from './torrent_states';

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

/**
 * The torrents that finished downloading since the last pass: their previous state was a
 * downloading one, and now they are complete and no longer downloading. Records each torrent's
 * state in `last_states` for the next pass. `still_downloading` tells whether any torrent is.
 */
export function find_completed(
  last_states: Map<string, string | undefined>,
  torrents: Record<string, Torrent>,
): { completed: Torrent[]; still_downloading: boolean } {
  const completed: Torrent[] = [];
  let still_downloading = false;
  for (const t of Object.values(torrents)) {
    const before = last_states.get(t.hash);
    const downloading = DOWNLOADING_STATES.has(t.state ?? '');
    still_downloading ||= downloading;
    if (before !== undefined && DOWNLOADING_STATES.has(before) && (t.progress ?? 0) >= 1 && !downloading) completed.push(t);
    last_states.set(t.hash, t.state);
  }
  return { completed, still_downloading };
}

export const SPEED_HISTORY_LENGTH = 60;

export interface SpeedSample {
  dl: number;
  up: number;
}

/** The history with the global speeds of `server_state` appended, at most 60 samples long. */
export function append_speed_sample(history: readonly SpeedSample[], server_state: Record<string, unknown>): SpeedSample[] {
  const sample = { dl: Number(server_state.dl_info_speed) || 0, up: Number(server_state.up_info_speed) || 0 };
  return [...history, sample].slice(-SPEED_HISTORY_LENGTH);
}
