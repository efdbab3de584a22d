import { describe, expect, it, vi } from 'vitest';
import { THEMES } from '../../theme';
import { build_palette_items, filter_items, move_highlight, type PaletteContext } from './palette_items';

function context(torrentNames: string[] = [], selected: string[] = []) {
  const torrents: Record<string, { hash: string; name: string }> = {};
  torrentNames.forEach((name, i) => {
    const hash = String(i).padStart(40, '0');
    torrents[hash] = { hash, name };
  });
  const selection = new Set(selected);
  const ctx = {
    t: (key: string) => `[${key}]`,
    ui: { showAdd: false, showSettings: false, showStats: false, showCreator: false, view: 'rss' as const },
    api: { start: vi.fn(async () => {}), stop: vi.fn(async () => {}), toggleAltSpeedLimits: vi.fn(async () => {}) },
    themes: THEMES,
    theme: { mode: 'system' },
    torrents: {
      torrents,
      selection,
      detailHash: null as string | null,
      toggleSelect: vi.fn((hash: string) => {
        selection.clear();
        selection.add(hash);
      }),
    },
  };
  return ctx as typeof ctx & PaletteContext;
}

const FIXED = [
  'add',
  'settings',
  'stats',
  'creator',
  'view-torrents',
  'view-rss',
  'view-search',
  'start-all',
  'stop-all',
  'alt-speed',
];

describe('build_palette_items', () => {
  it('lists the commands, the selection commands only with a selection, the themes, then the torrents', () => {
    const ids = build_palette_items(context(['A'])).map((i) => i.id);
    expect(ids).toEqual([...FIXED, ...THEMES.map((th) => `theme-${th.id}`), `jump-${'0'.repeat(40)}`]);
    const withSelection = build_palette_items(context(['A', 'B'], ['x', 'y', 'z']));
    expect(withSelection.slice(10, 12).map((i) => [i.id, i.label])).toEqual([
      ['sel-start', '[menu.start] (3)'],
      ['sel-stop', '[menu.stop] (3)'],
    ]);
  });

  it('labels themes and torrents with their fixed hints', () => {
    const items = build_palette_items(context(['Ubuntu ISO']));
    expect(items.find((i) => i.id === 'theme-dark')).toMatchObject({
      label: '[theme.title]: Dark',
      hint: 'theme',
      icon: 'palette',
    });
    expect(items.at(-1)).toMatchObject({ label: 'Ubuntu ISO', hint: 'torrent', icon: 'download' });
  });

  it('runs each action on the stores and the engine', async () => {
    const ctx = context(['A'], ['h1']);
    const items = Object.fromEntries(build_palette_items(ctx).map((i) => [i.id, i]));
    items.add.run();
    items.creator.run();
    items['view-search'].run();
    items['theme-nord'].run();
    expect([ctx.ui.showAdd, ctx.ui.showCreator, ctx.ui.view, ctx.theme.mode]).toEqual([true, true, 'search', 'nord']);
    await items['stop-all'].run();
    await items['sel-start'].run();
    await items['alt-speed'].run();
    expect(ctx.api.stop).toHaveBeenCalledWith(['all']);
    expect(ctx.api.start).toHaveBeenCalledWith(['h1']);
    expect(ctx.api.toggleAltSpeedLimits).toHaveBeenCalledTimes(1);
  });

  it('takes the selection when the list is built', async () => {
    const ctx = context([], ['h1']);
    const selStop = build_palette_items(ctx).find((i) => i.id === 'sel-stop')!;
    ctx.torrents.selection.add('h2');
    await selStop.run();
    expect(ctx.api.stop).toHaveBeenCalledWith(['h1']);
  });

  it('jumps to a torrent: the torrent list, that torrent alone selected and in the detail panel', () => {
    const ctx = context(['A', 'B'], ['other']);
    const hash = '1'.padStart(40, '0');
    build_palette_items(ctx)
      .find((i) => i.id === `jump-${hash}`)!
      .run();
    expect(ctx.ui.view).toBe('torrents');
    expect([...ctx.torrents.selection]).toEqual([hash]);
    expect(ctx.torrents.detailHash).toBe(hash);
  });
});

describe('filter_items', () => {
  const real = (names: string[], selected: string[] = []) => {
    const ctx = context(names, selected);
    ctx.t = (key: string) => ({ 'theme.title': 'Theme', 'menu.start': 'Start', 'toolbar.add': 'Add' })[key] ?? key;
    return build_palette_items(ctx);
  };

  it('shows the first ten items for an empty or blank query', () => {
    for (const q of ['', '   ']) expect(filter_items(real(['A'], ['x']), q).map((i) => i.id)).toEqual(FIXED);
  });

  it('matches a trimmed, lower-cased substring of the label, in list order', () => {
    expect(filter_items(real([]), ' DAR ').map((i) => i.id)).toEqual(['theme-dark']);
    expect(filter_items(real(['Debian netinst']), 'netinst').map((i) => i.label)).toEqual(['Debian netinst']);
    // The selection commands lie beyond the first ten and are found by typing.
    expect(filter_items(real([], ['x']), 'start (').map((i) => i.id)).toEqual(['sel-start']);
    expect(filter_items(real([]), 'no such thing')).toEqual([]);
  });

  it('shows at most 40 of more matches', () => {
    const names = Array.from({ length: 41 }, (_, i) => `linux-${i}`);
    const shown = filter_items(real(names), 'linux');
    expect(shown).toHaveLength(40);
    expect(shown.at(-1)?.label).toBe('linux-39');
  });
});

describe('move_highlight', () => {
  it.each([
    [0, 'ArrowDown', 3, 1],
    [2, 'ArrowDown', 3, 2],
    [0, 'ArrowUp', 3, 0],
    [2, 'ArrowUp', 3, 1],
    [0, 'ArrowDown', 0, 0],
    [5, 'ArrowUp', 2, 1],
  ] as const)('from %i, %s with %i rows gives %i', (from, key, count, to) => {
    expect(move_highlight(from, key, count)).toBe(to);
  });
});
