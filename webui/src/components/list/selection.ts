// Selection on a row click or a key, against the store's selection operations.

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

// Keyboard moves in the list: the focused row is the one the keys act on.

const MOVES = ['ArrowDown', 'ArrowUp', 'Home', 'End', 'PageDown', 'PageUp'] as const;
export type MoveKey = (typeof MOVES)[number];

export const is_move_key = (key: string): key is MoveKey => (MOVES as readonly string[]).includes(key);

/**
 * The position the focus moves to from `from` (-1 when no row is focused) in a list of `length`
 * rows, `page` of which fit in the view; -1 for an empty list.
 */
export function move_target(key: MoveKey, from: number, length: number, page: number): number {
  if (length === 0) return -1;
  const last = length - 1;
  if (key === 'Home') return 0;
  if (key === 'End') return last;
  if (from < 0) return 0;
  const step =
    key === 'ArrowDown' ? 1 : key === 'ArrowUp' ? -1 : key === 'PageDown' ? Math.max(1, page) : -Math.max(1, page);
  return Math.min(last, Math.max(0, Math.min(from, last) + step));
}

/**
 * Moves the focus to `hash` by a key: the row is selected as a click selects it, Shift extends
 * the selection as Shift+click does, and Ctrl or Cmd only moves the focus. Returns the new anchor.
 */
export const key_to_row: typeof click_row = (store, list, anchor, hash, mods) =>
  mods.ctrlKey || mods.metaKey
    ? anchor
    : click_row(store, list, anchor, hash, { shiftKey: mods.shiftKey, ctrlKey: false, metaKey: false });

/**
 * The row that takes the place of `hash` when it leaves the list (`before` to `after`): the first
 * row after it that is still listed, else the nearest one before it; null when none is left or
 * `hash` was not listed.
 */
export function heir_row(
  before: readonly { hash: string }[],
  after: readonly { hash: string }[],
  hash: string,
): string | null {
  const at = before.findIndex((t) => t.hash === hash);
  if (at < 0 || after.length === 0) return null;
  const listed = new Set(after.map((t) => t.hash));
  for (let i = at + 1; i < before.length; i++) if (listed.has(before[i].hash)) return before[i].hash;
  for (let i = at - 1; i >= 0; i--) if (listed.has(before[i].hash)) return before[i].hash;
  return null;
}
