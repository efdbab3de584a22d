// What the list shows of the torrents: filters, sort, selection, the column layout, and the rows
// hidden while their delete waits for its undo window. The torrent store builds on it.
import { SvelteSet } from 'svelte/reactivity';
import {
  column_width,
  COLUMN_WIDTHS_KEY,
  HIDDEN_COLUMNS_KEY,
  load_column_widths,
  load_hidden_columns,
} from './columns';
import { remove_key, write_json } from './storage';

export class ListView {
  selection = new SvelteSet<string>();
  detailHash = $state<string | null>(null);
  statusFilter = $state('all');
  categoryFilter = $state<string | null>(null);
  tagFilter = $state<string | null>(null);
  search = $state('');
  sortKey = $state('added_on');
  sortAsc = $state(false);
  hiddenColumns = new SvelteSet<string>(load_hidden_columns());
  columnWidths = $state<Record<string, number>>(load_column_widths());
  hiding = new SvelteSet<string>();

  // Filters, sort and columns

  clearFilters(): void {
    this.statusFilter = 'all';
    this.categoryFilter = null;
    this.tagFilter = null;
    this.search = '';
  }

  setSort(key: string): void {
    if (key === this.sortKey) {
      this.sortAsc = !this.sortAsc;
    } else {
      this.sortKey = key;
      this.sortAsc = key === 'name';
    }
  }

  toggleColumn(key: string): void {
    if (this.hiddenColumns.has(key)) this.hiddenColumns.delete(key);
    else this.hiddenColumns.add(key);
    write_json(HIDDEN_COLUMNS_KEY, [...this.hiddenColumns]);
  }

  setColumnWidth(key: string, width: number): void {
    this.columnWidths[key] = column_width(width);
    write_json(COLUMN_WIDTHS_KEY, this.columnWidths);
  }

  resetColumnWidth(key: string): void {
    delete this.columnWidths[key];
    write_json(COLUMN_WIDTHS_KEY, this.columnWidths);
  }

  resetColumnWidths(): void {
    this.columnWidths = {};
    remove_key(COLUMN_WIDTHS_KEY);
  }

  // Selection

  toggleSelect(hash: string, additive = false): void {
    if (!additive) {
      this.selection.clear();
      this.selection.add(hash);
    } else if (this.selection.has(hash)) {
      this.selection.delete(hash);
    } else {
      this.selection.add(hash);
    }
  }

  selectRange(hashes: readonly string[]): void {
    for (const h of hashes) this.selection.add(h);
  }

  clearSelection(): void {
    this.selection.clear();
  }
}
