// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Torrent } from '../../api';
import { split_tags } from '../../stores';
import { SIDEBAR_SECTIONS_KEY, category_names, load_sections, sidebar_counts, toggle_section } from './sidebar_rules';

beforeEach(() => localStorage.clear());

const torrent = (hash: string, fields: Partial<Torrent> = {}): Torrent => ({ hash, ...fields });

describe('sidebar counts', () => {
  const torrents = Object.fromEntries(
    [
      torrent('a', { category: 'Films', tags: 'x, y' }),
      torrent('b', { category: 'Films', tags: 'y,,' }),
      torrent('c', { category: '', tags: '' }),
      torrent('d', {}),
      torrent('e', { category: 'Music', tags: ' x ' }),
    ].map((t) => [t.hash, t]),
  );

  it('counts every torrent by category, uncategorized and tag, whatever the filters are', () => {
    const c = sidebar_counts(torrents, new Set());
    expect(c.total).toBe(5);
    expect(c.uncategorized).toBe(2);
    expect(Object.fromEntries(c.categories)).toEqual({ Films: 2, Music: 1 });
    expect(Object.fromEntries(c.tags)).toEqual({ x: 2, y: 2 });
  });

  it('leaves out the rows hidden by a pending removal', () => {
    const c = sidebar_counts(torrents, new Set(['a', 'd']));
    expect([c.total, c.uncategorized, c.categories.get('Films'), c.tags.get('x')]).toEqual([3, 1, 1, 1]);
  });

  it('lists categories in code-unit order', () => {
    const cats = Object.fromEntries(['b', 'B', 'a', 'Ä', 'A'].map((n) => [n, { name: n, savePath: '' }]));
    expect(category_names(cats)).toEqual(['A', 'B', 'a', 'b', 'Ä']);
  });
});

describe('split_tags', () => {
  it.each([
    ['a, b', ['a', 'b']],
    ['a,, b ,a', ['a', 'b']],
    [' , ', []],
    ['', []],
    [undefined, []],
    ['Films 2024,x', ['Films 2024', 'x']],
  ])('%j gives %j', (text, tags) => {
    expect(split_tags(text)).toEqual(tags);
  });
});

describe('section state', () => {
  it.each([
    [null, {}],
    ['not json', {}],
    ['[true]', {}],
    ['"status"', {}],
    ['{"status":true,"tags":false,"other":true}', { status: true }],
  ])('stored %j reads as %j', (stored, state) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_SECTIONS_KEY, stored);
    expect(load_sections()).toEqual(state);
  });

  it('a toggle stores the whole object at once', () => {
    const once = toggle_section({}, 'categories');
    expect(JSON.parse(localStorage.getItem(SIDEBAR_SECTIONS_KEY)!)).toEqual({ categories: true });
    toggle_section(toggle_section(once, 'tags'), 'categories');
    expect(JSON.parse(localStorage.getItem(SIDEBAR_SECTIONS_KEY)!)).toEqual({ categories: false, tags: true });
    expect(load_sections()).toEqual({ tags: true });
  });
});
