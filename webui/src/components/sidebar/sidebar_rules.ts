// What the sidebar lists and counts, and its stored section state.
import type { Category, Torrent } from '../../api';
import { is_plain_object, read_json, write_json } from '../../stores/storage';
import { split_tags } from '../../stores';

export const SIDEBAR_SECTIONS_KEY = 'kivo.sidebarSections';

export type SectionId = 'status' | 'categories' | 'tags';
/** True means the section is collapsed; a missing key means open. */
export type SectionState = Partial<Record<SectionId, boolean>>;

/** The status entries in display order; each id is a status filter of the torrent store. */
export const STATUS_FILTERS = [
  { id: 'all', label: 'status.all', icon: 'layers' },
  { id: 'downloading', label: 'status.downloading', icon: 'download' },
  { id: 'seeding', label: 'status.seeding', icon: 'upload' },
  { id: 'completed', label: 'status.completed', icon: 'check' },
  { id: 'active', label: 'status.active', icon: 'zap' },
  { id: 'stalled', label: 'status.stalled', icon: 'clock' },
  { id: 'stopped', label: 'status.stopped', icon: 'pause' },
  { id: 'errored', label: 'status.errored', icon: 'alert' },
] as const;

export function load_sections(): SectionState {
  const v = read_json(SIDEBAR_SECTIONS_KEY);
  if (!is_plain_object(v)) return {};
  const out: SectionState = {};
  for (const id of ['status', 'categories', 'tags'] as const) if (v[id] === true) out[id] = true;
  return out;
}

/** The state with one section flipped, stored whole. */
export function toggle_section(state: SectionState, id: SectionId): SectionState {
  const next = { ...state, [id]: !state[id] };
  write_json(SIDEBAR_SECTIONS_KEY, next);
  return next;
}

export interface SidebarCounts {
  total: number;
  uncategorized: number;
  categories: Map<string, number>;
  tags: Map<string, number>;
}

/** Counts over every torrent not hidden by a pending removal, whatever the filters are. */
export function sidebar_counts(torrents: Record<string, Torrent>, hiding: ReadonlySet<string>): SidebarCounts {
  const counts: SidebarCounts = { total: 0, uncategorized: 0, categories: new Map(), tags: new Map() };
  for (const hash in torrents) {
    if (hiding.has(hash)) continue;
    const t = torrents[hash];
    counts.total++;
    const category = typeof t.category === 'string' ? t.category : '';
    if (category === '') counts.uncategorized++;
    else counts.categories.set(category, (counts.categories.get(category) ?? 0) + 1);
    // Most torrents have no tags: no list is made for them.
    if (t.tags) for (const tag of split_tags(t.tags)) counts.tags.set(tag, (counts.tags.get(tag) ?? 0) + 1);
  }
  return counts;
}

/** Category names in code-unit order ("B" before "b"), as the sidebar and the menus list them. */
export function category_names(categories: Record<string, Category>): string[] {
  return Object.keys(categories).sort();
}
