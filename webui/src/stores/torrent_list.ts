// The list's view of the torrents: filtered, sorted, with a stable tie-break.
import type { Torrent } from '../api';
import { split_tags } from './tags';
import { matches_status_filter, state_rank, STATUS_FILTERS, type StatusFilter } from './torrent_states';

export interface ListQuery {
  hiding: ReadonlySet<string>;
  statusFilter: string;
  categoryFilter: string | null;
  tagFilter: string | null;
  search: string;
  sortKey: string;
  sortAsc: boolean;
}

const collator = new Intl.Collator();

const as_number = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isNaN(n) ? 0 : n;
};

export function compare_field(a: Torrent, b: Torrent, key: string): number {
  if (key === 'state') return state_rank(a.state) - state_rank(b.state);
  const x = a[key];
  const y = b[key];
  if (typeof x === 'string' && typeof y === 'string') return collator.compare(x, y);
  return as_number(x) - as_number(y);
}

function keep(t: Torrent, q: ListQuery, needle: string): boolean {
  if (q.hiding.has(t.hash)) return false;
  if (!matches_status_filter(t, q.statusFilter)) return false;
  if (q.categoryFilter !== null && q.categoryFilter !== (t.category ?? '')) return false;
  if (q.tagFilter !== null && !split_tags(t.tags).includes(q.tagFilter)) return false;
  if (
    needle &&
    !String(t.name ?? '')
      .toLowerCase()
      .includes(needle)
  )
    return false;
  return true;
}

export function build_torrent_list(torrents: Record<string, Torrent>, q: ListQuery): Torrent[] {
  const all = Object.values(torrents);
  try {
    const needle = q.search.trim().toLowerCase();
    const dir = q.sortAsc ? 1 : -1;
    return all
      .filter((t) => keep(t, q, needle))
      .sort((a, b) => compare_field(a, b, q.sortKey) * dir || collator.compare(a.hash, b.hash));
  } catch {
    return all.filter((t) => !q.hiding.has(t.hash));
  }
}

/** The fields that the status filters and counts read. */
export const STATUS_FIELDS: ReadonlySet<string> = new Set(['state', 'progress', 'dlspeed', 'upspeed']);

/** Whether a change of these fields can change which torrents the query keeps or their order. */
export function list_depends_on(fields: ReadonlySet<string>, q: Omit<ListQuery, 'hiding'>): boolean {
  if (fields.has(q.sortKey)) return true;
  if (q.statusFilter !== 'all' && [...STATUS_FIELDS].some((f) => fields.has(f))) return true;
  if (q.categoryFilter !== null && fields.has('category')) return true;
  if (q.tagFilter !== null && fields.has('tags')) return true;
  return q.search.trim() !== '' && fields.has('name');
}

/**
 * What the passes changed in records that were there before: `serial` counts the passes that changed
 * any; `hashes` and `fields` are the last one's changed torrents and the union of their changed
 * fields, or null when any record may have changed (the torrents were replaced).
 */
export interface RecordChanges {
  serial: number;
  hashes: readonly string[] | null;
  fields: ReadonlySet<string> | null;
}

/** How many torrents of a list are completed (progress at least 1); read on passes, so it builds no list. */
export function count_completed(list: readonly Torrent[]): number {
  let n = 0;
  for (let i = 0; i < list.length; i++) if ((list[i].progress ?? 0) >= 1) n++;
  return n;
}

export function count_statuses(
  torrents: Record<string, Torrent>,
  hiding: ReadonlySet<string>,
): Record<StatusFilter, number> {
  const counts = Object.fromEntries(STATUS_FILTERS.map((f) => [f, 0])) as Record<StatusFilter, number>;
  for (const t of Object.values(torrents)) {
    if (hiding.has(t.hash)) continue;
    for (const f of STATUS_FILTERS) if (matches_status_filter(t, f)) counts[f]++;
  }
  return counts;
}

// Bit i set: the torrent matches STATUS_FILTERS[i].
function status_mask(t: Torrent): number {
  let mask = 0;
  for (let i = 0; i < STATUS_FILTERS.length; i++) if (matches_status_filter(t, STATUS_FILTERS[i])) mask |= 1 << i;
  return mask;
}

/**
 * The status counts, kept from one read to the next: a read after `note` counts again only the
 * noted torrents, so a pass that changes a few records does not go over all of them. Torrents
 * coming or going (`reset`) or another set of hidden ones count everything again.
 */
export class StatusTally {
  #masks = new Map<string, number>();
  #counts: number[] = STATUS_FILTERS.map(() => 0);
  #noted = new Set<string>();
  #full = true;
  #hiding = new Set<string>();

  reset(): void {
    this.#full = true;
    this.#noted.clear();
  }

  /** These torrents may match other filters than at the last read. */
  note(hashes: Iterable<string>): void {
    if (this.#full) return;
    for (const hash of hashes) this.#noted.add(hash);
  }

  read(torrents: Record<string, Torrent>, hiding: ReadonlySet<string>): Record<StatusFilter, number> {
    let same_hiding = hiding.size === this.#hiding.size;
    for (const hash of hiding) if (!this.#hiding.has(hash)) same_hiding = false;
    if (this.#full || !same_hiding) {
      this.#masks.clear();
      this.#counts.fill(0);
      for (const hash in torrents) if (!hiding.has(hash)) this.#add(hash, status_mask(torrents[hash]), 1);
      this.#hiding = new Set(hiding);
    } else {
      for (const hash of this.#noted) {
        const old = this.#masks.get(hash);
        if (old !== undefined) this.#add(hash, old, -1);
        const t = torrents[hash];
        if (t !== undefined && !hiding.has(hash)) this.#add(hash, status_mask(t), 1);
      }
    }
    this.#full = false;
    this.#noted.clear();
    return Object.fromEntries(STATUS_FILTERS.map((f, i) => [f, this.#counts[i]])) as Record<StatusFilter, number>;
  }

  #add(hash: string, mask: number, sign: 1 | -1): void {
    if (sign > 0) this.#masks.set(hash, mask);
    else this.#masks.delete(hash);
    for (let i = 0; mask !== 0; i++, mask >>= 1) if (mask & 1) this.#counts[i] += sign;
  }
}
