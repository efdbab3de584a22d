// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type MainData, type Torrent } from '../api';
import { COLUMN_WIDTHS_KEY, HIDDEN_COLUMNS_KEY } from './columns';
import { TorrentStore } from './torrents.svelte';

/** A fake engine whose maindata replies are queued by the test. */
function fake_api() {
  const replies: (MainData | Error | Promise<MainData>)[] = [];
  const api = {
    maindata: vi.fn(async (_rid: number): Promise<MainData> => {
      const r = replies.shift();
      if (r === undefined) return { rid: 99 };
      if (r instanceof Error) throw r;
      return r;
    }),
    // The request the page started before its module ran; a test sets it with mockReturnValueOnce.
    firstMaindata: vi.fn((): Promise<MainData> | null => null),
    login: vi.fn(async () => true),
    logout: vi.fn(async () => {}),
    getPreferences: vi.fn(async (): Promise<Record<string, unknown>> => ({ save_path: '/downloads' })),
    remove: vi.fn(async (_h: readonly string[], _d: boolean) => {}),
    removeKeepalive: vi.fn((_h: readonly string[], _d: boolean) => {}),
  };
  return { api, replies };
}

function make_store() {
  const { api, replies } = fake_api();
  const toasts = { show: vi.fn(() => 1) };
  const store = new TorrentStore({ api, toasts, translate: (k) => `t:${k}` });
  return { store, api, replies, toasts };
}

const t = (hash: string, fields: Partial<Torrent> = {}): Partial<Torrent> => ({
  name: hash,
  state: 'downloading',
  progress: 0,
  ...fields,
});

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe('merging sync replies', () => {
  it('a partial record keeps the fields it does not carry', () => {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, torrents: { a: t('a', { size: 10, category: 'tv' }) } });
    store.applyMainData({ rid: 2, torrents: { a: { progress: 0.5 } } });
    expect(store.torrents.a).toEqual({
      hash: 'a',
      name: 'a',
      state: 'downloading',
      progress: 0.5,
      size: 10,
      category: 'tv',
    });
  });

  it('removals leave torrents, selection, hiding and the detail panel', () => {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, torrents: { a: t('a'), b: t('b'), c: t('c') } });
    store.selectRange(['a', 'b']);
    store.hiding.add('a');
    store.detailHash = 'a';
    store.applyMainData({ rid: 2, torrents_removed: ['a'] });
    expect(Object.keys(store.torrents)).toEqual(['b', 'c']);
    expect([...store.selection]).toEqual(['b']);
    expect(store.hiding.size).toBe(0);
    expect(store.detailHash).toBeNull();
  });

  it('a full update replaces torrents and drops vanished hashes from hiding, selection and the detail panel', () => {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, torrents: { a: t('a'), b: t('b') } });
    store.hiding.add('a');
    store.selectRange(['a', 'b']);
    store.detailHash = 'a';
    // The engine restarted: it lists only b and never reports a as removed.
    store.applyMainData({ rid: 1, full_update: true, torrents: { b: t('b') } });
    expect(Object.keys(store.torrents)).toEqual(['b']);
    expect([...store.hiding]).toEqual([]);
    expect([...store.selection]).toEqual(['b']);
    expect(store.detailHash).toBeNull();
    store.detailHash = 'b';
    store.applyMainData({ rid: 1, full_update: true, torrents: { b: t('b') } });
    expect(store.detailHash).toBe('b');
    // Added again later under the same hash: it shows.
    store.applyMainData({ rid: 2, torrents: { a: t('a') } });
    expect(store.torrentList.map((x) => x.hash).sort()).toEqual(['a', 'b']);
  });

  it('categories: full replaces, partial replaces entries whole, removals delete', () => {
    const { store } = make_store();
    store.applyMainData({
      rid: 1,
      full_update: true,
      categories: { tv: { name: 'tv', savePath: '/tv' }, os: { name: 'os', savePath: '/os' } },
    });
    store.applyMainData({ rid: 2, categories: { tv: { name: 'tv', savePath: '/new' } }, categories_removed: ['os'] });
    expect(store.categories).toEqual({ tv: { name: 'tv', savePath: '/new' } });
    store.applyMainData({ rid: 3, full_update: true });
    expect(store.categories).toEqual({});
  });

  it('tags: appended keeping the first occurrence, removals removed, full replaces', () => {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, tags: ['a', 'b'] });
    store.applyMainData({ rid: 2, tags: ['c', 'a'], tags_removed: ['b'] });
    expect(store.tags).toEqual(['a', 'c']);
    store.applyMainData({ rid: 3, full_update: true, tags: ['z'] });
    expect(store.tags).toEqual(['z']);
  });

  it('server state merges field by field, also across a full update; speed history keeps 60 samples', () => {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, server_state: { dl_info_speed: 5, dht_nodes: 3 } });
    store.applyMainData({ rid: 2, full_update: true, server_state: { up_info_speed: 7 } });
    expect(store.serverState).toEqual({ dl_info_speed: 5, dht_nodes: 3, up_info_speed: 7 });
    for (let i = 0; i < 70; i++) store.applyMainData({ rid: 3 + i, server_state: { dl_info_speed: i } });
    expect(store.speedHistory).toHaveLength(60);
    expect(store.speedHistory[59]).toEqual({ dl: 69, up: 7 });
    expect(store.speedHistory[0]).toEqual({ dl: 10, up: 7 });
  });
});

describe('completion detection', () => {
  function run(passes: MainData[]) {
    const { store } = make_store();
    const done: string[] = [];
    let all = 0;
    store.onComplete = (x) => done.push(x.hash);
    store.onAllComplete = () => all++;
    for (const p of passes) store.applyMainData(p);
    return { done, all };
  }

  it.each([
    [
      'finished before the first pass: nothing',
      [{ rid: 1, full_update: true, torrents: { a: t('a', { state: 'stalledUP', progress: 1 }) } }],
      [],
      0,
    ],
    [
      'downloading to stalledUP at 100%, the last one: both hooks',
      [
        { rid: 1, full_update: true, torrents: { a: t('a') } },
        { rid: 2, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      ],
      ['a'],
      1,
    ],
    [
      'downloading to stoppedDL below 100%: nothing',
      [
        { rid: 1, full_update: true, torrents: { a: t('a') } },
        { rid: 2, torrents: { a: { state: 'stoppedDL', progress: 0.4 } } },
      ],
      [],
      0,
    ],
    [
      'two finishing in one pass: twice, and all-complete once',
      [
        { rid: 1, full_update: true, torrents: { a: t('a'), b: t('b') } },
        { rid: 2, torrents: { a: { state: 'uploading', progress: 1 }, b: { state: 'stalledUP', progress: 1 } } },
      ],
      ['a', 'b'],
      1,
    ],
    [
      'one finishing while another downloads: no all-complete',
      [
        { rid: 1, full_update: true, torrents: { a: t('a'), b: t('b') } },
        { rid: 2, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      ],
      ['a'],
      0,
    ],
    [
      'finishing in the pass of a full update (engine restart): nothing',
      [
        { rid: 1, full_update: true, torrents: { a: t('a') } },
        { rid: 1, full_update: true, torrents: { a: t('a', { state: 'stalledUP', progress: 1 }) } },
      ],
      [],
      0,
    ],
    [
      'progress 1 but still downloading (checking): nothing yet',
      [
        { rid: 1, full_update: true, torrents: { a: t('a') } },
        { rid: 2, torrents: { a: { state: 'checkingDL', progress: 1 } } },
      ],
      [],
      0,
    ],
    [
      'files already on disk: checked, then seeding: nothing',
      [
        { rid: 1, full_update: true, torrents: { a: t('a', { state: 'checkingResumeData', progress: 0 }) } },
        { rid: 2, torrents: { a: { state: 'checkingDL' } } },
        { rid: 3, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      ],
      [],
      0,
    ],
    [
      'first seen while checking, then seeding: nothing',
      [
        { rid: 1, full_update: true, torrents: {} },
        { rid: 2, torrents: { a: t('a', { state: 'checkingDL', progress: 0 }) } },
        { rid: 3, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      ],
      [],
      0,
    ],
    [
      'a check that finds part of the files, then the rest downloaded: both hooks',
      [
        { rid: 1, full_update: true, torrents: { a: t('a', { state: 'checkingDL', progress: 0 }) } },
        { rid: 2, torrents: { a: { state: 'downloading', progress: 0.5 } } },
        { rid: 3, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      ],
      ['a'],
      1,
    ],
    [
      'downloaded, then checked at 100%, then seeding: both hooks',
      [
        { rid: 1, full_update: true, torrents: { a: t('a') } },
        { rid: 2, torrents: { a: { state: 'checkingDL', progress: 1 } } },
        { rid: 3, torrents: { a: { state: 'stalledUP' } } },
      ],
      ['a'],
      1,
    ],
  ] as [string, MainData[], string[], number][])('%s', (_n, passes, done, all) => {
    expect(run(passes)).toEqual({ done, all });
  });

  it('a seeding torrent already complete does not fire again', () => {
    const r = run([
      { rid: 1, full_update: true, torrents: { a: t('a') } },
      { rid: 2, torrents: { a: { state: 'stalledUP', progress: 1 } } },
      { rid: 3, torrents: { a: { state: 'uploading' } } },
    ]);
    expect(r).toEqual({ done: ['a'], all: 1 });
  });
});

describe('passes that change little', () => {
  // A reply's records become the store's own, which later passes change in place: one per use.
  const full = (): MainData => ({
    rid: 1,
    full_update: true,
    torrents: { a: t('a', { added_on: 2 }), b: t('b', { added_on: 1, category: 'x' }) },
    categories: { x: { name: 'x', savePath: '' } },
    tags: ['p'],
    server_state: { dl_info_speed: 5 },
  });

  it('a reply that changes nothing leaves the records and every derived value as they were', () => {
    const { store } = make_store();
    store.applyMainData(full());
    const read = () => [
      store.torrents,
      store.torrents.a,
      store.torrentList,
      store.statusCounts,
      store.totalCount,
      store.categories,
      store.tags,
      store.serverState,
    ];
    const before = read();
    store.applyMainData({ rid: 2 });
    store.applyMainData({
      rid: 3,
      torrents: { a: { progress: 0, name: 'a' } },
      server_state: { dl_info_speed: 5 },
      categories_removed: [],
      tags: [],
    });
    read().forEach((v, i) => expect(v).toBe(before[i]));
    expect(store.speedHistory.length).toBe(3);
  });

  it('a field the list neither sorts nor filters by brings the new record in place; the sort field re-sorts', () => {
    const { store } = make_store();
    store.applyMainData(full());
    const hashes = () => store.torrentList.map((x) => x.hash);
    expect(hashes()).toEqual(['a', 'b']);
    const b = store.torrents.b;
    store.applyMainData({ rid: 2, torrents: { a: { dl_limit: 7 } } });
    expect(store.torrentList.map((x) => x.dl_limit)).toEqual([7, undefined]);
    expect(store.torrentList[1]).toBe(b);
    store.applyMainData({ rid: 3, torrents: { b: { added_on: 3 } } });
    expect(hashes()).toEqual(['b', 'a']);
    expect(store.torrentList[0].added_on).toBe(3);
  });

  it('a changed torrent keeps its record, and the store names what changed; the completed count follows', () => {
    const { store } = make_store();
    store.applyMainData(full());
    const [a, list, serial] = [store.torrents.a, store.torrentList, store.recordChanges.serial];
    store.applyMainData({ rid: 2, torrents: { a: { dl_limit: 7, progress: 1 }, b: { name: 'b' } } });
    expect(store.torrents.a).toBe(a);
    expect(a).toMatchObject({ hash: 'a', name: 'a', dl_limit: 7, progress: 1 });
    expect(store.torrentList).toBe(list);
    expect(store.recordChanges).toEqual({
      serial: serial + 1,
      hashes: ['a'],
      fields: new Set(['dl_limit', 'progress']),
    });
    expect(store.completedInList).toBe(1);
    // A reply that changes nothing names nothing new; a full update may have changed any record.
    store.applyMainData({ rid: 3, torrents: { a: { progress: 1 } } });
    expect(store.recordChanges.serial).toBe(serial + 1);
    store.applyMainData({
      rid: 4,
      full_update: true,
      torrents: { a: t('a'), b: t('b', { progress: 1, state: 'stalledUP' }) },
    });
    expect(store.recordChanges).toEqual({ serial: serial + 2, hashes: null, fields: null });
    expect(store.torrents.a).not.toBe(a);
    expect(store.completedInList).toBe(1);
    store.statusFilter = 'downloading';
    expect(store.completedInList).toBe(0);
  });

  it('a change of what a filter reads moves torrents in and out of the list, and the counts follow', () => {
    const { store } = make_store();
    store.applyMainData(full());
    store.statusFilter = 'downloading';
    expect(store.torrentList.length).toBe(2);
    store.applyMainData({ rid: 2, torrents: { a: { state: 'pausedDL' } } });
    expect(store.torrentList.map((x) => x.hash)).toEqual(['b']);
    expect([store.statusCounts.downloading, store.statusCounts.stopped]).toEqual([1, 1]);
    store.statusFilter = 'all';
    store.categoryFilter = 'x';
    store.applyMainData({ rid: 3, torrents: { a: { category: 'x' }, b: { category: '' } } });
    expect(store.torrentList.map((x) => x.hash)).toEqual(['a']);
    store.categoryFilter = null;
    store.search = 'zz';
    store.applyMainData({ rid: 4, torrents: { b: { name: 'zz top' } } });
    expect(store.torrentList.map((x) => x.hash)).toEqual(['b']);
  });

  it('new and removed torrents change the list and the total at once', () => {
    const { store } = make_store();
    store.applyMainData(full());
    expect(store.totalCount).toBe(2);
    store.applyMainData({ rid: 2, torrents: { c: t('c', { added_on: 9 }) }, torrents_removed: ['b'] });
    expect(store.torrentList.map((x) => x.hash)).toEqual(['c', 'a']);
    expect([store.totalCount, store.statusCounts.all]).toEqual([2, 2]);
  });
});

describe('the list', () => {
  function store_with(torrents: Record<string, Partial<Torrent>>) {
    const { store } = make_store();
    store.applyMainData({ rid: 1, full_update: true, torrents });
    return store;
  }
  const hashes = (s: TorrentStore) => s.torrentList.map((x) => x.hash);

  it('setSort: name A to Z first, another key largest first, again smallest first', () => {
    const s = store_with({
      h1: { name: 'beta', size: 30, added_on: 1 },
      h2: { name: 'Alpha', size: 10, added_on: 3 },
      h3: { name: 'gamma', size: 20, added_on: 2 },
    });
    expect(hashes(s)).toEqual(['h2', 'h3', 'h1']);
    s.setSort('name');
    expect(hashes(s)).toEqual(['h2', 'h1', 'h3']);
    s.setSort('size');
    expect(hashes(s)).toEqual(['h1', 'h3', 'h2']);
    s.setSort('size');
    expect(hashes(s)).toEqual(['h2', 'h3', 'h1']);
  });

  it('ties stay in ascending hash order in both directions; missing values count as 0', () => {
    const s = store_with({
      c: { size: 5 },
      a: { size: 5 },
      b: { size: 5 },
      z: {},
      y: { size: 'x' as unknown as number },
    });
    s.setSort('size');
    expect(hashes(s)).toEqual(['a', 'b', 'c', 'y', 'z']);
    s.setSort('size');
    expect(hashes(s)).toEqual(['y', 'z', 'a', 'b', 'c']);
  });

  it('state sorts by rank: downloading, seeding, other, stopped, errored', () => {
    const s = store_with({
      e: { state: 'missingFiles' },
      s: { state: 'pausedUP' },
      o: { state: 'moving' },
      u: { state: 'uploading' },
      d: { state: 'metaDL' },
    });
    s.setSort('state');
    s.setSort('state');
    expect(hashes(s)).toEqual(['d', 'u', 'o', 's', 'e']);
  });

  it('filters by status, category, tag and search, and counts what is not hidden', () => {
    const s = store_with({
      a: { name: 'Ubuntu ISO', state: 'downloading', category: '', tags: 'a, b', dlspeed: 10 },
      b: { name: 'debian', state: 'stalledUP', progress: 1, category: 'os', tags: 'b' },
      c: { name: 'Arch', state: 'pausedDL', tags: '' },
      d: { name: 'broken', state: 'error' },
    });
    s.sortKey = 'name';
    s.sortAsc = true;
    s.categoryFilter = '';
    expect(hashes(s)).toEqual(['c', 'd', 'a']);
    s.clearFilters();
    s.tagFilter = 'b';
    expect(hashes(s)).toEqual(['b', 'a']);
    s.clearFilters();
    s.search = '  ISO ';
    expect(hashes(s)).toEqual(['a']);
    s.clearFilters();
    s.statusFilter = 'stalled';
    expect(hashes(s)).toEqual(['b']);
    s.statusFilter = 'nonsense';
    expect(hashes(s)).toEqual([]);
    s.statusFilter = 'all';
    s.hiding.add('d');
    expect(s.totalCount).toBe(3);
    expect(s.statusCounts).toEqual({
      all: 3,
      downloading: 1,
      seeding: 1,
      completed: 1,
      stopped: 1,
      active: 1,
      stalled: 1,
      errored: 0,
    });
    expect(hashes(s)).not.toContain('d');
  });

  it('selection: plain click selects one, additive toggles, selectAll takes the filtered view', () => {
    const s = store_with({ a: {}, b: {}, c: { category: 'x' } });
    s.toggleSelect('a');
    s.toggleSelect('b', true);
    s.toggleSelect('a', true);
    expect([...s.selection]).toEqual(['b']);
    s.toggleSelect('b');
    expect([...s.selection]).toEqual(['b']);
    s.categoryFilter = 'x';
    s.selectAll();
    expect([...s.selection]).toEqual(['c']);
  });
});

describe('the sync loop', () => {
  const flush = () => vi.advanceTimersByTimeAsync(0);

  it('passes one second apart with the last rid; a failure marks syncError and keeps the rid', async () => {
    const { store, api, replies } = make_store();
    replies.push({ rid: 5, full_update: true, torrents: { a: t('a') } }, new TypeError('Failed to fetch'), { rid: 6 });
    store.startSync();
    await flush();
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([0]);
    await vi.advanceTimersByTimeAsync(999);
    expect(api.maindata).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.syncError).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([0, 5, 5]);
    expect(store.syncError).toBe(false);
    expect(Object.keys(store.torrents)).toEqual(['a']);
  });

  it('a 403 stops the loop and asks for a login', async () => {
    const { store, api, replies } = make_store();
    store.authed = true;
    replies.push(new ApiError(403, 'Forbidden'));
    store.startSync();
    await flush();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(api.maindata).toHaveBeenCalledTimes(1);
    expect(store.authed).toBe(false);
    expect(store.syncError).toBe(false);
  });

  it('a malformed reply counts as a sync failure', async () => {
    const { store, replies } = make_store();
    replies.push({ rid: 1, torrents: 'oops' } as unknown as MainData);
    store.startSync();
    await flush();
    expect(store.syncError).toBe(true);
  });

  it('only one loop runs: a pass in flight from a replaced loop applies and schedules nothing', async () => {
    const { store, api, replies } = make_store();
    let release!: (r: MainData) => void;
    replies.push(new Promise<MainData>((r) => (release = r)));
    store.startSync();
    await flush();
    store.startSync();
    await flush();
    release({ rid: 50, full_update: true, torrents: { stale: t('stale') } });
    await flush();
    expect(store.torrents.stale).toBeUndefined();
    await vi.advanceTimersByTimeAsync(3000);
    // One pass at start from each loop, then one per second from the new loop only.
    expect(api.maindata).toHaveBeenCalledTimes(5);
  });

  it('stopSync cancels the next pass; logout clears the model', async () => {
    const { store, api, replies } = make_store();
    replies.push({ rid: 3, full_update: true, torrents: { a: t('a') } });
    await store.checkAuth();
    await flush();
    expect(store.authed).toBe(true);
    expect(store.defaultSavePath).toBe('/downloads');
    store.toggleSelect('a');
    await store.logout();
    await vi.advanceTimersByTimeAsync(5000);
    expect(api.maindata).toHaveBeenCalledTimes(1);
    expect([store.authed, store.torrents, store.selection.size]).toEqual([false, {}, 0]);
    // The next login starts over with a full update.
    await store.login('admin', 'x');
    expect(api.maindata.mock.calls.at(-1)![0]).toBe(0);
  });

  it('checkAuth: the first full reply signs in and is the first pass; the request started early is the first one only', async () => {
    const { store, api, replies } = make_store();
    api.firstMaindata.mockReturnValueOnce(Promise.resolve({ rid: 7, full_update: true, torrents: { a: t('a') } }));
    await store.checkAuth();
    // Applied before the signed-in page shows, so the list is built with its rows.
    expect([store.authed, Object.keys(store.torrents)]).toEqual([true, ['a']]);
    expect(api.maindata).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(999);
    expect(api.maindata).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([7]);
    // A later check asks anew with a full sync and starts the loop over from its reply.
    replies.push({ rid: 3, full_update: true, torrents: { b: t('b') } });
    await store.checkAuth();
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([7, 0]);
    expect(Object.keys(store.torrents)).toEqual(['b']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([7, 0, 3]);
  });

  it.each([
    ['a refusal', new ApiError(403, 'Forbidden')],
    ['an unreachable engine', new TypeError('Failed to fetch')],
  ])('checkAuth after %s asks for a login and starts no loop', async (_name, failure) => {
    const { store, api } = make_store();
    api.firstMaindata.mockReturnValueOnce(Promise.reject(failure));
    await store.checkAuth();
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.authed).toBe(false);
    expect(api.maindata).not.toHaveBeenCalled();
  });

  it('checkAuth with a malformed first reply signs in, marks a sync failure and polls on', async () => {
    const { store, api, replies } = make_store();
    replies.push({ rid: 1, torrents: 'oops' } as unknown as MainData, {
      rid: 2,
      full_update: true,
      torrents: { a: t('a') },
    });
    await store.checkAuth();
    expect([store.authed, store.syncError]).toEqual([true, true]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.maindata.mock.calls.map((c) => c[0])).toEqual([0, 0]);
    expect([store.syncError, Object.keys(store.torrents)]).toEqual([false, ['a']]);
  });
});

describe('engine preferences', () => {
  it('refreshSavePath reads the save folder and the upload-blocking extension; failures keep what was known', async () => {
    const { store, api } = make_store();
    await store.refreshSavePath();
    expect([store.defaultSavePath, store.supportsUploadBlock]).toEqual(['/downloads', false]);
    api.getPreferences.mockResolvedValueOnce({ save_path: '/d2', upload_disabled_mode: 0 });
    await store.refreshSavePath();
    expect([store.defaultSavePath, store.supportsUploadBlock]).toEqual(['/d2', true]);
    api.getPreferences.mockRejectedValueOnce(new TypeError('down'));
    await store.refreshSavePath();
    expect(store.defaultSavePath).toBe('/d2');
  });
});

describe('delete with undo', () => {
  function loaded() {
    const m = make_store();
    m.store.applyMainData({ rid: 1, full_update: true, torrents: { a: t('a'), b: t('b') } });
    return m;
  }

  it('hides at once, sends after the delay; undo within the window sends nothing and shows the rows', async () => {
    const { store, api } = loaded();
    store.toggleSelect('a');
    const undo = store.deleteWithUndo(['a'], true);
    expect(store.torrentList.map((x) => x.hash)).toEqual(['b']);
    expect([store.selection.size, store.totalCount]).toEqual([0, 1]);
    vi.advanceTimersByTime(5999);
    undo();
    vi.advanceTimersByTime(10_000);
    expect(api.remove).not.toHaveBeenCalled();
    expect(store.torrentList).toHaveLength(2);

    store.deleteWithUndo(['b'], false, 100);
    vi.advanceTimersByTime(100);
    expect(api.remove).toHaveBeenCalledWith(['b'], false);
  });

  it('a refused delete brings the rows back with an error toast', async () => {
    const { store, api, toasts } = loaded();
    api.remove.mockRejectedValueOnce(new ApiError(409, 'no'));
    store.deleteWithUndo(['a', 'b'], false);
    await vi.advanceTimersByTimeAsync(6000);
    expect(store.torrentList).toHaveLength(2);
    expect(toasts.show).toHaveBeenCalledWith({ kind: 'error', title: 't:error.actionFailed' });
  });

  it('sendPendingDeletes sends the waiting deletes at once and resolves when the engine answered', async () => {
    const { store, api } = loaded();
    let answer!: () => void;
    api.remove.mockImplementationOnce(() => new Promise<void>((r) => (answer = r)));
    store.deleteWithUndo(['a'], true);
    const undo = store.deleteWithUndo(['b'], false);
    undo();
    let done = false;
    const sending = store.sendPendingDeletes().then(() => (done = true));
    expect(api.remove.mock.calls).toEqual([[['a'], true]]);
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toBe(false);
    answer();
    await sending;
    vi.advanceTimersByTime(10_000);
    expect(api.remove).toHaveBeenCalledOnce();
    expect(api.removeKeepalive).not.toHaveBeenCalled();
  });

  it('sendPendingDeletes gives up waiting after its limit, also on a refusal, and is instant with none', async () => {
    const { store, api } = loaded();
    await store.sendPendingDeletes();
    api.remove.mockImplementationOnce(() => new Promise<void>(() => {}));
    api.remove.mockRejectedValueOnce(new ApiError(409, 'no'));
    store.deleteWithUndo(['a'], false);
    store.deleteWithUndo(['b'], false);
    let done = false;
    const sending = store.sendPendingDeletes(500).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(499);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await sending;
    expect(api.remove).toHaveBeenCalledTimes(2);
  });

  it('sendPendingDeletes called again while the first still waits resolves only after its answers', async () => {
    const { store, api } = loaded();
    let answer!: () => void;
    api.remove.mockImplementationOnce(() => new Promise<void>((r) => (answer = r)));
    store.deleteWithUndo(['a'], true);
    const order: string[] = [];
    const first = store.sendPendingDeletes().then(() => order.push('first'));
    // Nothing is left to send, yet the second quit waits for the first one's delete.
    const second = store.sendPendingDeletes().then(() => order.push('second'));
    await vi.advanceTimersByTimeAsync(100);
    expect(order).toEqual([]);
    answer();
    await Promise.all([first, second]);
    expect(order).toEqual(['first', 'second']);
    expect(api.remove).toHaveBeenCalledOnce();
  });

  it('flushPendingDeletes sends waiting deletes with keep-alive, once', () => {
    const { store, api } = loaded();
    store.deleteWithUndo(['a'], true);
    store.deleteWithUndo(['b'], false);
    store.flushPendingDeletes();
    store.flushPendingDeletes();
    vi.advanceTimersByTime(10_000);
    expect(api.removeKeepalive.mock.calls).toEqual([
      [['a'], true],
      [['b'], false],
    ]);
    expect(api.remove).not.toHaveBeenCalled();
  });
});

describe('column state', () => {
  it('loads stored columns, falling back to none when unreadable', () => {
    localStorage.setItem(HIDDEN_COLUMNS_KEY, '["ratio", 3]');
    localStorage.setItem(COLUMN_WIDTHS_KEY, '{"name": 200, "size": "wide"}');
    let s = make_store().store;
    expect([...s.hiddenColumns]).toEqual(['ratio']);
    expect(s.columnWidths).toEqual({ name: 200 });
    localStorage.setItem(HIDDEN_COLUMNS_KEY, '{');
    localStorage.setItem(COLUMN_WIDTHS_KEY, '[1]');
    s = make_store().store;
    expect([s.hiddenColumns.size, s.columnWidths]).toEqual([0, {}]);
  });

  it('stores toggled columns and widths rounded to at least 48 pixels', () => {
    const s = make_store().store;
    s.toggleColumn('eta');
    s.toggleColumn('ratio');
    s.toggleColumn('eta');
    expect(JSON.parse(localStorage.getItem(HIDDEN_COLUMNS_KEY)!)).toEqual(['ratio']);
    s.setColumnWidth('name', 20.4);
    s.setColumnWidth('size', 120.6);
    expect(JSON.parse(localStorage.getItem(COLUMN_WIDTHS_KEY)!)).toEqual({ name: 48, size: 121 });
    s.resetColumnWidth('name');
    expect(JSON.parse(localStorage.getItem(COLUMN_WIDTHS_KEY)!)).toEqual({ size: 121 });
    s.resetColumnWidths();
    expect([s.columnWidths, localStorage.getItem(COLUMN_WIDTHS_KEY)]).toEqual([{}, null]);
  });
});
