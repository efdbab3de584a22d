// How one sync/maindata reply updates the page's copy of the engine's state.
import type { Category, MainData, Torrent } from '../api';
import { is_plain_object } from './storage';
import { DOWNLOADING_STATES } from './torrent_states';

/** What one reply did to the torrents. */
export interface TorrentChanges {
  /** Hashes whose record changed (new torrents included), in the reply's order. */
  changed: string[];
  /** Fields whose value changed in at least one torrent that was there before. */
  fields: Set<string>;
  /** Whether torrents came or went. */
  members: boolean;
}

/**
 * Applies the reply's partial records to `torrents` in place: a torrent that was there keeps its
 * record, whose changed fields take their new values (absent fields keep their old ones). A new
 * record for every changed torrent would make each pass's changes garbage for the next full
 * collection, whose cost grows with the whole page; readers learn what changed from the result.
 */
export function merge_torrents(torrents: Record<string, Torrent>, partials: MainData['torrents']): TorrentChanges {
  const changes: TorrentChanges = { changed: [], fields: new Set(), members: false };
  if (partials === undefined || partials === null) return changes;
  if (!is_plain_object(partials)) throw new TypeError('malformed torrents');
  for (const hash in partials) {
    const partial = partials[hash];
    if (!is_plain_object(partial)) continue;
    const old = torrents[hash];
    if (old === undefined) {
      // The reply is ours alone: a new torrent's record is its partial record itself.
      if (!('hash' in partial)) partial.hash = hash;
      torrents[hash] = partial as Torrent;
      changes.changed.push(hash);
      changes.members = true;
      continue;
    }
    let differs = false;
    for (const key in partial) {
      const value = partial[key];
      // An assignment to this name would replace the record's prototype.
      if (old[key] === value || key === '__proto__' || key === 'hash') continue;
      old[key] = value;
      differs = true;
      changes.fields.add(key);
    }
    if (differs) changes.changed.push(hash);
  }
  return changes;
}

export function merge_categories(
  current: Record<string, Category>,
  reply: MainData,
  full: boolean,
): Record<string, Category> {
  if (!full && reply.categories === undefined && !reply.categories_removed?.length) return current;
  const next = full ? { ...(reply.categories ?? {}) } : { ...current, ...(reply.categories ?? {}) };
  for (const name of reply.categories_removed ?? []) delete next[name];
  return next;
}

export function merge_tags(current: string[], reply: MainData, full: boolean): string[] {
  if (!full && !reply.tags?.length && !reply.tags_removed?.length) return current;
  const base = full ? [...(reply.tags ?? [])] : [...current, ...(reply.tags ?? [])];
  const removed = new Set(reply.tags_removed ?? []);
  return [...new Set(base)].filter((t) => !removed.has(t));
}

/** The global state with the reply's fields over it; the same object when none of them changes. */
export function merge_server_state(
  current: Record<string, unknown>,
  fields: Record<string, unknown>,
): Record<string, unknown> {
  for (const key in fields) if (current[key] !== fields[key]) return { ...current, ...fields };
  return current;
}

/**
 * The torrents that finished downloading in this pass: their previous state was a downloading one,
 * and now they are complete and no longer downloading. Only torrents with a new record can have
 * finished (an unchanged one still has the state it had), so only `changed` is checked; each of
 * them has its state recorded in `last_states` for the next pass (but for a check, below). The
 * result is in map order.
 */
export function find_completed(
  last_states: Map<string, string | undefined>,
  torrents: Record<string, Torrent>,
  changed: Iterable<string>,
): Torrent[] {
  const completed: Torrent[] = [];
  for (const hash of changed) {
    const t = torrents[hash];
    if (t === undefined) continue;
    const before = last_states.get(hash);
    if (
      before !== undefined &&
      DOWNLOADING_STATES.has(before) &&
      (t.progress ?? 0) >= 1 &&
      !DOWNLOADING_STATES.has(t.state ?? '')
    ) {
      completed.push(t);
    }
    // Checking data already on disk is no download: the state from before the check stays recorded,
    // so a torrent added over complete files, checked and then seeding has not "finished".
    if (t.state !== 'checkingDL') last_states.set(hash, t.state);
  }
  if (completed.length < 2) return completed;
  const done = new Set(completed);
  return Object.values(torrents).filter((t) => done.has(t));
}

/** Whether any torrent is in a downloading state. */
export function any_downloading(torrents: Record<string, Torrent>): boolean {
  for (const hash in torrents) if (DOWNLOADING_STATES.has(torrents[hash].state ?? '')) return true;
  return false;
}

export const SPEED_HISTORY_LENGTH = 60;

export interface SpeedSample {
  dl: number;
  up: number;
}

/** The history with the global speeds of `server_state` appended, at most 60 samples long. */
export function append_speed_sample(
  history: readonly SpeedSample[],
  server_state: Record<string, unknown>,
): SpeedSample[] {
  const sample = { dl: Number(server_state.dl_info_speed) || 0, up: Number(server_state.up_info_speed) || 0 };
  return [...history, sample].slice(-SPEED_HISTORY_LENGTH);
}
