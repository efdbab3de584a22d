import { describe, expect, it } from 'vitest';
import { click_row, heir_row, key_to_row, move_target, type ClickModifiers, type MoveKey } from './selection';

function fakeStore(initial: string[] = []) {
  const selection = new Set(initial);
  return {
    selection,
    detailHash: null as string | null,
    toggleSelect(hash: string, additive = false) {
      if (!additive) {
        selection.clear();
        selection.add(hash);
      } else if (selection.has(hash)) selection.delete(hash);
      else selection.add(hash);
    },
    selectRange(hashes: string[]) {
      for (const h of hashes) selection.add(h);
    },
  };
}

const list = ['a', 'b', 'c', 'd', 'e'].map((hash) => ({ hash }));
const none: ClickModifiers = { shiftKey: false, ctrlKey: false, metaKey: false };
const shift = { ...none, shiftKey: true };
const ctrl = { ...none, ctrlKey: true };

describe('click_row', () => {
  it('a plain click selects one row, opens its details and anchors it', () => {
    const s = fakeStore(['a', 'b']);
    expect(click_row(s, list, null, 'c', none)).toBe('c');
    expect([...s.selection]).toEqual(['c']);
    expect(s.detailHash).toBe('c');
  });

  it('shift adds the range in either direction and keeps anchor and details', () => {
    const s = fakeStore(['d']);
    s.detailHash = 'd';
    expect(click_row(s, list, 'd', 'b', shift)).toBe('d');
    expect([...s.selection].sort()).toEqual(['b', 'c', 'd']);
    expect(click_row(s, list, 'd', 'e', shift)).toBe('d');
    expect([...s.selection].sort()).toEqual(['b', 'c', 'd', 'e']);
    expect(s.detailHash).toBe('d');
  });

  it('ctrl or cmd toggles one row and moves the anchor without touching details', () => {
    const s = fakeStore(['a']);
    expect(click_row(s, list, 'a', 'c', ctrl)).toBe('c');
    expect(click_row(s, list, 'c', 'a', { ...none, metaKey: true })).toBe('a');
    expect([...s.selection]).toEqual(['c']);
    expect(s.detailHash).toBeNull();
  });

  it('shift with an anchor that left the list acts as a plain click', () => {
    const s = fakeStore(['x']);
    const filtered = list.slice(1);
    expect(click_row(s, filtered, 'a', 'd', shift)).toBe('d');
    expect([...s.selection]).toEqual(['d']);
    expect(s.detailHash).toBe('d');
  });

  it('shift+ctrl without an anchor acts as a ctrl click', () => {
    const s = fakeStore(['a']);
    expect(click_row(s, list, null, 'c', { ...shift, ctrlKey: true })).toBe('c');
    expect([...s.selection]).toEqual(['a', 'c']);
  });
});

describe('move_target', () => {
  // [key, from, expected] in a list of 10 rows with 4 to a page.
  const cases: [MoveKey, number, number][] = [
    ['ArrowDown', 3, 4],
    ['ArrowDown', 9, 9],
    ['ArrowUp', 3, 2],
    ['ArrowUp', 0, 0],
    ['PageDown', 3, 7],
    ['PageDown', 8, 9],
    ['PageUp', 5, 1],
    ['PageUp', 2, 0],
    ['Home', 6, 0],
    ['End', 2, 9],
    // No focused row yet: the first row, or the last for End.
    ['ArrowDown', -1, 0],
    ['ArrowUp', -1, 0],
    ['PageDown', -1, 0],
    ['End', -1, 9],
    // A focused row past the end of a list that shrank.
    ['ArrowUp', 14, 8],
  ];
  it.each(cases)('%s from %i goes to %i', (key, from, expected) => {
    expect(move_target(key, from, 10, 4)).toBe(expected);
  });

  it('finds nothing in an empty list and moves at least one row a page', () => {
    expect(move_target('ArrowDown', -1, 0, 4)).toBe(-1);
    expect(move_target('PageDown', 2, 10, 0)).toBe(3);
  });
});

describe('key_to_row', () => {
  it('selects the row as a click does, Shift extends from the anchor, Ctrl only moves', () => {
    const s = fakeStore(['a']);
    let anchor: string | null = key_to_row(s, list, null, 'b', none);
    expect([anchor, [...s.selection], s.detailHash]).toEqual(['b', ['b'], 'b']);
    anchor = key_to_row(s, list, anchor, 'c', shift);
    anchor = key_to_row(s, list, anchor, 'd', shift);
    expect([anchor, [...s.selection].sort(), s.detailHash]).toEqual(['b', ['b', 'c', 'd'], 'b']);
    anchor = key_to_row(s, list, anchor, 'e', ctrl);
    anchor = key_to_row(s, list, anchor, 'a', { ...ctrl, shiftKey: true });
    expect([anchor, [...s.selection].sort()]).toEqual(['b', ['b', 'c', 'd']]);
    // Ctrl+Space then toggles the focused row as Ctrl+click does.
    expect(click_row(s, list, anchor, 'e', ctrl)).toBe('e');
    expect([...s.selection].sort()).toEqual(['b', 'c', 'd', 'e']);
  });
});

describe('heir_row', () => {
  const rows = (hashes: string) => [...hashes].map((hash) => ({ hash }));
  it.each([
    ["the next row takes a removed one's place", 'abcde', 'abde', 'c', 'd'],
    ['the next row still listed, past others removed with it', 'abcde', 'abe', 'c', 'e'],
    ['the previous row when the last one goes', 'abcde', 'abcd', 'e', 'd'],
    ['the nearest row before when every later one goes', 'abcde', 'ab', 'c', 'b'],
    ['none when the list is left empty', 'abc', '', 'b', null],
    ['none for a row that was not listed', 'abc', 'ab', 'x', null],
  ])('%s', (_what, before, after, hash, heir) => {
    expect(heir_row(rows(before), rows(after), hash)).toBe(heir);
  });
});
