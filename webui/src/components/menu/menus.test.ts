import { describe, expect, it, vi } from 'vitest';
import type { Torrent } from '../../api';
import type { ContextMenuTarget } from '../../stores';
import type { MenuEntry, MenuItem } from './entries';
import { HEADER_MENU_COLUMNS, common_tags, magnet_link, menu_for, menu_label, type MenuDeps } from './menus';

const A = 'a'.repeat(40);
const B = 'b'.repeat(40);
const C = 'c'.repeat(40);

function deps(torrents: Torrent[], extra: { tags?: string[]; upload?: boolean; hidden?: string[] } = {}) {
  const calls: string[] = [];
  // Every engine call is recorded; a test may put a failing one in its place.
  const api = new Proxy({} as Record<string, unknown>, {
    get: (own, name: string) =>
      own[name] ?? (async (...args: unknown[]) => void calls.push(`${name} ${JSON.stringify(args)}`)),
  }) as unknown as MenuDeps['api'];
  const ui = {
    speedLimitRequest: null as string[] | null,
    renameRequest: null as { hash: string; name: string } | null,
    moveRequest: null as { hashes: string[]; path: string } | null,
    categoryDialog: null as unknown,
    showTagDialog: false,
    showAdd: false,
    requestDelete: vi.fn((hashes: string[], confirm: boolean, run: (h: string[]) => void) => {
      if (!confirm) run(hashes);
    }),
  };
  const store = {
    torrents: Object.fromEntries(torrents.map((t) => [t.hash, t])),
    tags: extra.tags ?? [],
    categories: { b: { name: 'b', savePath: '/b' }, B: { name: 'B', savePath: '' } },
    supportsUploadBlock: extra.upload ?? false,
    hiddenColumns: new Set(extra.hidden ?? []),
    categoryFilter: null as string | null,
    tagFilter: null as string | null,
    toggleColumn: vi.fn(),
    resetColumnWidths: vi.fn(),
    selectAll: vi.fn(),
    clearSelection: vi.fn(),
  };
  const d = {
    api,
    torrents: store,
    ui,
    prefs: { confirmDelete: true },
    t: (key: string) => key,
    open_path: vi.fn(() => true),
    reveal_path: vi.fn(() => true),
    copy_text: vi.fn(async () => {}),
    remove_with_undo: vi.fn(),
    clear_completed: vi.fn(),
  };
  return { d: d as unknown as MenuDeps, calls, ui, store, raw: d };
}

/** Row ids in order, submenus with their rows in brackets, separators as "-". */
function shape(entries: MenuEntry[]): string[] {
  return entries.map((e) =>
    e.type === 'separator'
      ? '-'
      : e.type === 'heading'
        ? `#${e.label}`
        : e.type === 'submenu'
          ? `${e.id}[${e.items.map((i) => i.id).join(' ')}]`
          : e.id,
  );
}

function find(entries: MenuEntry[], id: string): MenuItem {
  for (const e of entries) {
    if (e.type === 'item' && e.id === id) return e;
    if (e.type === 'submenu') for (const i of e.items) if (i.id === id) return i;
  }
  throw new Error(`no row ${id}`);
}

const marks = (entries: MenuEntry[], ids: string[]) => ids.map((id) => find(entries, id).check);

describe('torrent menu', () => {
  const one = {
    hash: A,
    name: 'Ubuntu ISO',
    save_path: '/dl',
    category: 'b',
    tags: 't1, t2',
    force_start: true,
    seq_dl: false,
  };

  it.each([
    [
      'one torrent, no tags, no upload blocking',
      [A],
      {},
      'start stop recheck forceStart sequential speedLimit queue[queueTop queueUp queueDown queueBottom] - category[category: category:B category:b] - open openFolder - copyName copyHash copyMagnet - rename setLocation - delete',
    ],
    [
      'two torrents with tags and upload blocking',
      [A, B],
      { tags: ['t1'], upload: true },
      'start stop recheck forceStart uploadDisabled sequential speedLimit queue[queueTop queueUp queueDown queueBottom] - category[category: category:B category:b] tags[tag:t1] - setLocation - delete',
    ],
    [
      'a hash whose torrent is gone',
      [C],
      {},
      'start stop recheck forceStart sequential speedLimit queue[queueTop queueUp queueDown queueBottom] - category[category: category:B category:b] - setLocation - delete',
    ],
  ])('%s', (_, hashes, extra, expected) => {
    const { d } = deps([one, { hash: B, name: 'b' }], extra);
    expect(shape(menu_for({ kind: 'torrent', hashes }, d)).join(' ')).toBe(expected);
  });

  it('marks follow the first torrent and Force start / Don’t upload / Sequential apply its opposite to all', async () => {
    const { d, calls } = deps(
      [
        { hash: A, force_start: false, upload_disabled: true, seq_dl: true, category: 'B' },
        { hash: B, force_start: true, upload_disabled: false, seq_dl: false, category: '' },
      ],
      { upload: true },
    );
    const menu = menu_for({ kind: 'torrent', hashes: [A, B] }, d);
    expect(
      marks(menu, ['forceStart', 'uploadDisabled', 'sequential', 'category:', 'category:B', 'category:b']),
    ).toEqual(['', '✓', '✓', '', '●', '']);
    await find(menu, 'forceStart').run();
    await find(menu, 'uploadDisabled').run();
    await find(menu, 'sequential').run();
    expect(calls).toEqual([
      `setForceStart [["${A}","${B}"],true]`,
      `setUploadDisabled [["${A}","${B}"],false]`,
      // Only A still has it: the engine's toggle goes to A alone.
      `toggleSequentialDownload [["${A}"]]`,
    ]);
  });

  it('(none) is marked for a torrent without a category', () => {
    const { d } = deps([{ hash: A }]);
    expect(marks(menu_for({ kind: 'torrent', hashes: [A] }, d), ['category:', 'category:b'])).toEqual(['●', '']);
  });

  it('tag marks show only the tags every selected torrent carries; a partly carried one is added to all', async () => {
    const { d, calls } = deps(
      [
        { hash: A, tags: 't, u' },
        { hash: B, tags: 'u' },
      ],
      { tags: ['t', 'u', 'v'] },
    );
    const menu = menu_for({ kind: 'torrent', hashes: [A, B, C] }, d);
    expect(marks(menu, ['tag:t', 'tag:u', 'tag:v'])).toEqual(['', '✓', '']);
    expect(find(menu, 'tag:t').keepOpen).toBe(true);
    await find(menu, 'tag:t').run();
    await find(menu, 'tag:u').run();
    expect(calls).toEqual([`addTags [["${A}","${B}","${C}"],["t"]]`, `removeTags [["${A}","${B}","${C}"],["u"]]`]);
  });

  it('actions of the single-torrent rows', async () => {
    const { d, raw, ui } = deps([one]);
    const menu = menu_for({ kind: 'torrent', hashes: [A] }, d);
    for (const id of [
      'open',
      'openFolder',
      'copyName',
      'copyHash',
      'copyMagnet',
      'rename',
      'setLocation',
      'speedLimit',
      'delete',
    ]) {
      await find(menu, id).run();
    }
    expect(raw.open_path).toHaveBeenCalledWith('/dl/Ubuntu ISO');
    expect(raw.reveal_path).toHaveBeenCalledWith('/dl/Ubuntu ISO');
    expect(raw.copy_text.mock.calls).toEqual([['Ubuntu ISO'], [A], [`magnet:?xt=urn:btih:${A}&dn=Ubuntu%20ISO`]]);
    expect(ui.renameRequest).toEqual({ hash: A, name: 'Ubuntu ISO' });
    expect(ui.moveRequest).toEqual({ hashes: [A], path: '/dl' });
    expect(ui.speedLimitRequest).toEqual([A]);
    expect(ui.requestDelete).toHaveBeenCalledWith([A], true, expect.any(Function));
    ui.requestDelete.mock.calls[0][2]([A]);
    expect(raw.remove_with_undo).toHaveBeenCalledWith([A], false);
  });

  it('Open does nothing for a torrent with neither content nor save path', async () => {
    const { d, raw } = deps([{ hash: A, name: 'x' }]);
    await find(menu_for({ kind: 'torrent', hashes: [A] }, d), 'open').run();
    expect(raw.open_path).not.toHaveBeenCalled();
  });

  it('a selection without a save path moves from an empty path', async () => {
    const { d, ui } = deps([{ hash: A }]);
    await find(menu_for({ kind: 'torrent', hashes: [A, B] }, d), 'setLocation').run();
    expect(ui.moveRequest).toEqual({ hashes: [A, B], path: '' });
  });
});

describe('common_tags', () => {
  it.each([
    [[A, B], ['t', 'u'], ['u']],
    [[A], ['t', 'u'], ['t', 'u']],
    [[C], ['t'], []],
    [[A, C], ['t'], ['t']],
  ])('%j over the tags %j gives %j', (hashes, tags, expected) => {
    const torrents = { [A]: { hash: A, tags: 't,u' }, [B]: { hash: B, tags: 'u' } };
    expect([...common_tags(hashes, torrents, tags)]).toEqual(expected);
  });
});

describe('magnet_link', () => {
  it.each([
    [
      'a v1 torrent',
      { hash: A, name: 'a & b/c', infohash_v1: A, magnet_uri: 'magnet:?xt=engine' },
      `magnet:?xt=urn:btih:${A}&dn=a%20%26%20b%2Fc`,
    ],
    ['an engine that names no v1 hash', { hash: A, name: 'x' }, `magnet:?xt=urn:btih:${A}&dn=x`],
    [
      'a v2-only torrent',
      { hash: B, name: 'x', infohash_v1: '', infohash_v2: 'f'.repeat(64), magnet_uri: 'magnet:?xt=urn:btmh:1220ff' },
      'magnet:?xt=urn:btmh:1220ff',
    ],
    [
      'a hash that is no info-hash',
      { hash: 'abc', name: 'x', magnet_uri: 'magnet:?xt=urn:btmh:1220ab' },
      'magnet:?xt=urn:btmh:1220ab',
    ],
  ])('%s', (_, torrent, link) => {
    expect(magnet_link(torrent as Torrent)).toBe(link);
  });
});

describe('category, tag and sidebar menus', () => {
  it('Edit save path opens the edit dialog with the stored path; Delete resets the filter only after success', async () => {
    const { d, ui, store, calls } = deps([]);
    const menu = menu_for({ kind: 'category', name: 'b' }, d);
    await find(menu, 'editPath').run();
    expect(ui.categoryDialog).toEqual({ mode: 'edit', name: 'b', savePath: '/b' });
    store.categoryFilter = 'b';
    await find(menu, 'deleteCategory').run();
    expect(calls).toEqual(['removeCategories [["b"]]']);
    expect(store.categoryFilter).toBeNull();
  });

  it('a failed removal leaves the filter as it was', async () => {
    const { d, store } = deps([]);
    d.api.removeCategories = async () => {
      throw new Error('409');
    };
    d.api.deleteTags = async () => {
      throw new Error('409');
    };
    store.categoryFilter = 'b';
    store.tagFilter = 't';
    await expect(find(menu_for({ kind: 'category', name: 'b' }, d), 'deleteCategory').run()).rejects.toThrow();
    await expect(find(menu_for({ kind: 'tag', name: 't' }, d), 'deleteTag').run()).rejects.toThrow();
    expect([store.categoryFilter, store.tagFilter]).toEqual(['b', 't']);
  });

  it('deleting another tag keeps the tag filter', async () => {
    const { d, store, calls } = deps([]);
    store.tagFilter = 'keep';
    await find(menu_for({ kind: 'tag', name: 'gone' }, d), 'deleteTag').run();
    expect([calls, store.tagFilter]).toEqual([['deleteTags [["gone"]]'], 'keep']);
  });

  it('the sidebar background opens the two dialogs', async () => {
    const { d, ui } = deps([]);
    const menu = menu_for({ kind: 'sidebar-bg' }, d);
    expect(shape(menu)).toEqual(['newCategory', 'newTag']);
    await find(menu, 'newCategory').run();
    await find(menu, 'newTag').run();
    expect([ui.categoryDialog, ui.showTagDialog]).toEqual([{ mode: 'create' }, true]);
  });
});

describe('header and list-area menus', () => {
  it('lists the nine hideable columns with check boxes and stays open on a toggle', async () => {
    const { d, store } = deps([], { hidden: ['ratio'] });
    const menu = menu_for({ kind: 'header' }, d);
    expect(shape(menu)).toEqual([
      '#menu.columns',
      ...HEADER_MENU_COLUMNS.map((c) => `column:${c.key}`),
      '-',
      'resetColumnWidths',
    ]);
    expect(HEADER_MENU_COLUMNS.map((c) => c.key)).not.toContain('name');
    const ratio = find(menu, 'column:ratio');
    expect([ratio.check, ratio.checkbox, ratio.keepOpen, find(menu, 'column:eta').check]).toEqual([
      '',
      true,
      true,
      '✓',
    ]);
    await ratio.run();
    await find(menu, 'resetColumnWidths').run();
    expect(store.toggleColumn).toHaveBeenCalledWith('ratio');
    expect(store.resetColumnWidths).toHaveBeenCalled();
  });

  it('Start all and Stop all send the hash "all"', async () => {
    const { d, calls, ui, raw, store } = deps([]);
    const menu = menu_for({ kind: 'table-bg' }, d);
    expect(shape(menu)).toEqual([
      'addTorrent',
      '-',
      'selectAll',
      'selectNone',
      '-',
      'startAll',
      'stopAll',
      '-',
      'clearCompleted',
    ]);
    for (const id of ['addTorrent', 'selectAll', 'selectNone', 'startAll', 'stopAll', 'clearCompleted'])
      await find(menu, id).run();
    expect(calls).toEqual(['start [["all"]]', 'stop [["all"]]']);
    expect(ui.showAdd).toBe(true);
    expect([
      store.selectAll.mock.calls.length,
      store.clearSelection.mock.calls.length,
      raw.clear_completed.mock.calls.length,
    ]).toEqual([1, 1, 1]);
  });
});

describe('menu names', () => {
  it.each([
    ['one torrent: its name', { kind: 'torrent', hashes: [A] }, 'Ubuntu ISO'],
    ['several torrents: how many', { kind: 'torrent', hashes: [A, B] }, 'menu.torrentsLabel 2'],
    ['a category: its name', { kind: 'category', name: 'films' }, 'films'],
    ['a tag: its name', { kind: 'tag', name: 'keep' }, 'keep'],
    ['the header: the columns', { kind: 'header' }, 'menu.columns'],
    ['the list itself', { kind: 'table-bg' }, 'view.torrents'],
    ['the sidebar', { kind: 'sidebar-bg' }, 'sidebar.categories, sidebar.tags'],
  ] as [string, ContextMenuTarget, string][])('%s', (_what, target, label) => {
    const { d } = deps([{ hash: A, name: 'Ubuntu ISO' } as Torrent, { hash: B, name: 'b' } as Torrent]);
    const t = (key: string, params?: Record<string, string | number>) =>
      params ? `${key} ${Object.values(params).join(' ')}` : key;
    expect(menu_label(target, { ...d, t })).toBe(label);
  });
});
