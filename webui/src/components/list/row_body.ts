// The rows of the torrent list, one per torrent, keyed by hash: a row keeps its element for as
// long as its torrent is listed, whatever its place, and a sync only updates its cells.
// Rows sit in groups of CHUNK (body sections); a group off screen skips style, layout and paint
// (content-visibility), and a row that moves to another group is moved, not built again.
import type { RecordChanges } from '../../stores';
import { RowView, parts_showing, type RowPart, type RowTexts, type RowTorrent } from './row_view';

// Even, so that the stripes on odd rows run on across groups.
export const CHUNK = 64;
const ROW_HEIGHT_PX = 25;

const NONE: readonly never[] = [];

export class RowBody {
  #views = new Map<string, RowView>();
  #chunks: HTMLTableSectionElement[] = [];
  // The selection the rows show.
  #selected = new Set<string>();
  // The list, texts and record changes last shown.
  #shown: readonly RowTorrent[] = [];
  #texts: RowTexts | null = null;
  #serial = NaN;

  constructor(private readonly table: HTMLTableElement) {}

  /**
   * Shows `list` in its order: rows of new hashes are built, rows of gone ones removed. `changes`
   * tells which records changed since the last sync; without it every row is looked at.
   */
  sync(list: readonly RowTorrent[], texts: RowTexts, changes: RecordChanges | null = null): void {
    const stale = this.#stale(texts, changes);
    const built = this.#same_order(list) ? NONE : this.#rebuild(list, texts);
    if (stale === null) {
      for (const torrent of list) this.#views.get(torrent.hash)!.update(torrent, texts);
    } else {
      for (const view of built) view.update(view.torrent, texts);
      if (stale.parts.length > 0) {
        for (const hash of stale.hashes) {
          const view = this.#views.get(hash);
          view?.update(view.torrent, texts, stale.parts);
        }
      }
    }
    this.#shown = list;
    this.#texts = texts;
    this.#serial = changes?.serial ?? NaN;
  }

  // The rows and parts that may show something out of date: null for every part of every row.
  #stale(
    texts: RowTexts,
    changes: RecordChanges | null,
  ): { hashes: readonly string[]; parts: readonly RowPart[] } | null {
    if (texts !== this.#texts || changes === null || changes.hashes === null || changes.fields === null) return null;
    if (changes.serial === this.#serial) return { hashes: NONE, parts: NONE };
    // A pass missed in between may have changed any record.
    if (changes.serial !== this.#serial + 1) return null;
    return { hashes: changes.hashes, parts: parts_showing(changes.fields) };
  }

  // The same torrents in the same order: nothing to build, remove or move.
  #same_order(list: readonly RowTorrent[]): boolean {
    const shown = this.#shown;
    if (list === shown) return true;
    if (list.length !== shown.length) return false;
    for (let i = 0; i < list.length; i++) if (list[i] !== shown[i] && list[i].hash !== shown[i].hash) return false;
    return true;
  }

  // Builds the rows of new hashes (returned, still showing nothing), removes those of gone ones and
  // puts every row in its place. A kept row takes the list's record.
  #rebuild(list: readonly RowTorrent[], texts: RowTexts): RowView[] {
    const built: RowView[] = [];
    const seen = new Set<string>();
    const order: RowView[] = new Array(list.length);
    for (let i = 0; i < list.length; i++) {
      const torrent = list[i];
      let view = this.#views.get(torrent.hash);
      if (!view) {
        view = new RowView(torrent.hash, texts);
        view.select(this.#selected.has(torrent.hash));
        this.#views.set(torrent.hash, view);
        built.push(view);
      }
      view.torrent = torrent;
      seen.add(torrent.hash);
      order[i] = view;
    }
    for (const [hash, view] of this.#views) {
      if (seen.has(hash)) continue;
      view.el.remove();
      this.#views.delete(hash);
    }
    this.#place(order);
    return built;
  }

  /** Marks the rows of the selected hashes; only rows whose mark changes are written. */
  select(selected: ReadonlySet<string>): void {
    for (const hash of this.#selected) if (!selected.has(hash)) this.#views.get(hash)?.select(false);
    for (const hash of selected) if (!this.#selected.has(hash)) this.#views.get(hash)?.select(true);
    this.#selected = new Set(selected);
  }

  /** The row element of a hash, or undefined when it is not listed. */
  row(hash: string): HTMLTableRowElement | undefined {
    return this.#views.get(hash)?.el;
  }

  destroy(): void {
    for (const chunk of this.#chunks) chunk.remove();
    this.#chunks = [];
    this.#views.clear();
    this.#shown = [];
    this.#texts = null;
    this.#serial = NaN;
  }

  // Walks each group and moves only the rows that are not where they belong.
  #place(order: RowView[]): void {
    const needed = Math.ceil(order.length / CHUNK);
    while (this.#chunks.length < needed) {
      const chunk = document.createElement('tbody');
      chunk.className = 'chunk';
      this.table.appendChild(chunk);
      this.#chunks.push(chunk);
    }
    for (let c = 0; c < needed; c++) {
      const chunk = this.#chunks[c];
      const end = Math.min(order.length, (c + 1) * CHUNK);
      let node = chunk.firstChild;
      for (let i = c * CHUNK; i < end; i++) {
        const el = order[i].el;
        if (node === el) node = node.nextSibling;
        else chunk.insertBefore(el, node);
      }
      // Whatever follows belongs to a later group and is moved there below.
      // Only the height stands in for a group off screen: a width would widen the table past its
      // columns (the table is as wide as its widest row).
      const size = `auto ${(end - c * CHUNK) * ROW_HEIGHT_PX}px`;
      if (chunk.style.containIntrinsicBlockSize !== size) chunk.style.containIntrinsicBlockSize = size;
    }
    for (const chunk of this.#chunks.splice(needed)) chunk.remove();
  }
}
