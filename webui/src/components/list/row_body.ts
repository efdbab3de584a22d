// The rows of the torrent list, one per torrent, keyed by hash: a row keeps its element for as
// long as its torrent is listed, whatever its place, and a sync only updates its cells.
// Rows sit in groups of CHUNK (body sections); a group off screen skips style, layout and paint
// (content-visibility), and a row that moves to another group is moved, not built again.
import { RowView, type RowTexts, type RowTorrent } from './row_view';

// Even, so that the stripes on odd rows run on across groups.
export const CHUNK = 64;
const ROW_HEIGHT_PX = 25;

export class RowBody {
  #views = new Map<string, RowView>();
  #chunks: HTMLTableSectionElement[] = [];
  // The selection the rows show.
  #selected = new Set<string>();
  // The list and texts last shown.
  #shown: readonly RowTorrent[] = [];
  #texts: RowTexts | null = null;

  constructor(private readonly table: HTMLTableElement) {}

  /** Shows `list` in its order: rows of new hashes are built, rows of gone ones removed. */
  sync(list: readonly RowTorrent[], texts: RowTexts): void {
    if (!this.#update_in_place(list, texts)) this.#rebuild(list, texts);
    this.#shown = list;
    this.#texts = texts;
  }

  // The same torrents in the same order with the same texts: only rows with a new record are
  // touched, and nothing is moved. False when the order differs.
  #update_in_place(list: readonly RowTorrent[], texts: RowTexts): boolean {
    const shown = this.#shown;
    if (texts !== this.#texts || list.length !== shown.length) return false;
    // A row updated before a place that differs is left as it is by the rebuild that follows.
    for (let i = 0; i < list.length; i++) {
      const torrent = list[i];
      if (torrent === shown[i]) continue;
      if (torrent.hash !== shown[i].hash) return false;
      this.#views.get(torrent.hash)!.update(torrent, texts);
    }
    return true;
  }

  #rebuild(list: readonly RowTorrent[], texts: RowTexts): void {
    const seen = new Set<string>();
    const order: RowView[] = new Array(list.length);
    for (let i = 0; i < list.length; i++) {
      const torrent = list[i];
      let view = this.#views.get(torrent.hash);
      if (!view) {
        view = new RowView(torrent.hash, texts);
        view.select(this.#selected.has(torrent.hash));
        this.#views.set(torrent.hash, view);
      }
      view.update(torrent, texts);
      seen.add(torrent.hash);
      order[i] = view;
    }
    for (const [hash, view] of this.#views) {
      if (seen.has(hash)) continue;
      view.el.remove();
      this.#views.delete(hash);
    }
    this.#place(order);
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
