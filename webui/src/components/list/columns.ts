// The torrent list's columns, in display order.

import type { StringKey } from '../../i18n';
export interface TorrentColumn {
  key: string;
  label: StringKey;
  width: string;
  align: 'left' | 'right';
}

export const MIN_COLUMN_WIDTH = 48;

export const TORRENT_COLUMNS: readonly TorrentColumn[] = [
  { key: 'name', label: 'col.name', width: '24rem', align: 'left' },
  { key: 'size', label: 'col.size', width: '5.5rem', align: 'right' },
  { key: 'progress', label: 'col.progress', width: '9rem', align: 'left' },
  { key: 'state', label: 'col.status', width: '7.5rem', align: 'left' },
  { key: 'num_seeds', label: 'col.seeds', width: '4.5rem', align: 'right' },
  { key: 'availability', label: 'col.availability', width: '5rem', align: 'right' },
  { key: 'dlspeed', label: 'col.down', width: '5.5rem', align: 'right' },
  { key: 'upspeed', label: 'col.up', width: '5.5rem', align: 'right' },
  { key: 'eta', label: 'col.eta', width: '5rem', align: 'right' },
  { key: 'ratio', label: 'col.ratio', width: '4rem', align: 'right' },
];

/** `name` is always shown; every other column unless its key is hidden. */
export function visible_columns(hidden: ReadonlySet<string>): TorrentColumn[] {
  return TORRENT_COLUMNS.filter((c) => c.key === 'name' || !hidden.has(c.key));
}

export function column_width(column: TorrentColumn, widths: Record<string, number>): string {
  const stored = widths[column.key];
  return typeof stored === 'number' && Number.isFinite(stored)
    ? `${Math.max(MIN_COLUMN_WIDTH, stored)}px`
    : column.width;
}

/** The column set as a grid template: each visible column's width, then a filler for the rest. */
export function column_template(columns: readonly TorrentColumn[], widths: Record<string, number>): string {
  return [...columns.map((c) => column_width(c, widths)), 'minmax(0, 1fr)'].join(' ');
}
