// The rows the search view shows: the engine's results filtered and sorted. Results come from
// plugins, so every field is read defensively.
import type { SearchResult } from '../api';

export type SearchSortKey = 'name' | 'size' | 'seeds' | 'date' | 'site';
export type SortDir = 'asc' | 'desc';

export interface RowOptions {
  filterText: string;
  hideDead: boolean;
  sortKey: SearchSortKey;
  sortDir: SortDir;
}

const collator = new Intl.Collator();

const number_or = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The host name of a result's site address; the text itself when it is no address. */
export function site_host(site_url: unknown): string {
  const s = text(site_url);
  if (!s) return '';
  try {
    return new URL(s).hostname || s;
  } catch {
    return s;
  }
}

/** The direction a header starts with: largest and newest first, names A to Z. */
export function initial_dir(key: SearchSortKey): SortDir {
  return key === 'name' || key === 'site' ? 'asc' : 'desc';
}

function compare(key: SearchSortKey, a: SearchResult, b: SearchResult): number {
  switch (key) {
    case 'name':
      return collator.compare(text(a.fileName), text(b.fileName));
    case 'size':
      return number_or(a.fileSize, 0) - number_or(b.fileSize, 0);
    case 'seeds':
      return number_or(a.nbSeeders, 0) - number_or(b.nbSeeders, 0);
    case 'date':
      return number_or(a.pubDate, -1) - number_or(b.pubDate, -1);
    case 'site':
      return collator.compare(site_host(a.siteUrl), site_host(b.siteUrl));
  }
}

/** The results to show, in order. Equal keys keep the engine's order. */
export function search_rows(results: readonly SearchResult[], o: RowOptions): SearchResult[] {
  const q = o.filterText.trim().toLowerCase();
  const kept = results.filter(
    (r) =>
      r !== null &&
      typeof r === 'object' &&
      (!o.hideDead || number_or(r.nbSeeders, 0) > 0) &&
      (!q || text(r.fileName).toLowerCase().includes(q)),
  );
  const dir = o.sortDir === 'asc' ? 1 : -1;
  // Array.prototype.sort is stable.
  return kept.sort((a, b) => dir * compare(o.sortKey, a, b));
}
