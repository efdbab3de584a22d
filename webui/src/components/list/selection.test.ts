import { describe, expect, it } from 'vitest';
import { click_row, type ClickModifiers } from './selection';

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
