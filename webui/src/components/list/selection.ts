// Selection on a row click, against the store's selection operations.

export interface SelectionTarget {
  toggleSelect(hash: string, additive?: boolean): void;
  selectRange(hashes: string[]): void;
  detailHash: string | null;
}

export interface ClickModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** Applies a click on `hash` and returns the new anchor. */
export function click_row(
  store: SelectionTarget,
  list: readonly { hash: string }[],
  anchor: string | null,
  hash: string,
  mods: ClickModifiers,
): string | null {
  const anchorIndex = anchor === null ? -1 : list.findIndex((t) => t.hash === anchor);
  const index = list.findIndex((t) => t.hash === hash);
  if (mods.shiftKey && anchorIndex >= 0 && index >= 0) {
    const [lo, hi] = anchorIndex < index ? [anchorIndex, index] : [index, anchorIndex];
    store.selectRange(list.slice(lo, hi + 1).map((t) => t.hash));
    return anchor;
  }
  if (mods.ctrlKey || mods.metaKey) {
    store.toggleSelect(hash, true);
    return hash;
  }
  store.toggleSelect(hash, false);
  store.detailHash = hash;
  return hash;
}
