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
  if (needle && !String(t.name ?? '').toLowerCase().includes(needle)) return false;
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

/** The list in the same order with each torrent's current record. */
export function current_records(list: readonly Torrent[], torrents: Record<string, Torrent>): Torrent[] {
  const next = new Array<Torrent>(list.length);
  for (let i = 0; i < list.length; i++) next[i] = torrents[list[i].hash];
  return next;
}

export function count_statuses(torrents: Record<string, Torrent>, hiding: ReadonlySet<string>): Record<StatusFilter, number> {
  const counts = Object.fromEntries(STATUS_FILTERS.map((f) => [f, 0])) as Record<StatusFilter, number>;
  for (const t of Object.values(torrents)) {
    if (hiding.has(t.hash)) continue;
    for (const f of STATUS_FILTERS) if (matches_status_filter(t, f)) counts[f]++;
  }
  return counts;
}
