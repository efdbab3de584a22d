import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SEARCH_POLL_MS, SearchStore, type SearchApi } from './search.svelte';

/** An engine whose answers the test releases: start answers wait on `answerStart`. */
function fake_engine() {
  let next_id = 1;
  const pending: ((id: number) => void)[] = [];
  const replies = new Map<number, { status: string; results: unknown }>();
  const api = {
    searchStart: vi.fn((_pattern: string) => new Promise<number>((resolve) => pending.push(resolve))),
    searchResults: vi.fn(async (id: number) => {
      const r = replies.get(id);
      if (!r) throw new Error('404');
      return r as Record<string, unknown>;
    }),
    searchStop: vi.fn(async (_id: number) => {}),
  } satisfies SearchApi;
  return {
    api,
    /** Answers the oldest waiting start with a new id. */
    answerStart(): number {
      const id = next_id++;
      pending.shift()!(id);
      return id;
    },
    reply(id: number, status: string, results: unknown) {
      replies.set(id, { status, results });
    },
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('SearchStore.start', () => {
  it('does nothing for a blank query', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = '   ';
    await s.start();
    expect(e.api.searchStart).not.toHaveBeenCalled();
    expect(s.hasSearched).toBe(false);
  });

  it('polls every 1.5 s with the trimmed query until the engine stops running it', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = '  ubuntu ';
    const started = s.start();
    expect(s.searching).toBe(true);
    expect(e.api.searchStart).toHaveBeenCalledWith('ubuntu');
    const id = e.answerStart();
    await started;
    expect(s.searchId).toBe(id);
    e.reply(id, 'Running', [{ fileName: 'a' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.results).toEqual([{ fileName: 'a' }]);
    expect(s.searching).toBe(true);
    e.reply(id, 'Stopped', [{ fileName: 'a' }, { fileName: 'b' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.results.length).toBe(2);
    expect(s.searching).toBe(false);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS * 4);
    expect(e.api.searchResults).toHaveBeenCalledTimes(2);
  });

  it('takes a reply without a result list as no results', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = 'x';
    const started = s.start();
    const id = e.answerStart();
    await started;
    e.reply(id, 'Running', 'nonsense');
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.results).toEqual([]);
    expect(s.searching).toBe(true);
  });

  it('a second start stops the first search in the engine and clears the results', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = 'one';
    const first = s.start();
    const id1 = e.answerStart();
    await first;
    e.reply(id1, 'Running', [{ fileName: 'old' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.results.length).toBe(1);
    s.query = 'two';
    const second = s.start();
    expect(e.api.searchStop).toHaveBeenCalledWith(id1);
    expect(s.results).toEqual([]);
    const id2 = e.answerStart();
    await second;
    e.reply(id2, 'Running', [{ fileName: 'new' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.results).toEqual([{ fileName: 'new' }]);
    expect(e.api.searchResults.mock.calls.map((c) => c[0])).toEqual([id1, id2]);
  });

  it('stops in the engine a search whose start answers after stop, and never polls it', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = 'late';
    const started = s.start();
    s.stop();
    expect(s.searching).toBe(false);
    const id = e.answerStart();
    await started;
    expect(e.api.searchStop).toHaveBeenCalledWith(id);
    expect(s.searchId).toBeNull();
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS * 3);
    expect(e.api.searchResults).not.toHaveBeenCalled();
  });

  it('ignores a poll answer that arrives after the search was replaced', async () => {
    const e = fake_engine();
    let release: (v: Record<string, unknown>) => void = () => {};
    e.api.searchResults.mockImplementationOnce(() => new Promise((r) => (release = r)));
    const s = new SearchStore(e.api);
    s.query = 'a';
    const started = s.start();
    e.answerStart();
    await started;
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    s.reset();
    release({ status: 'Running', results: [{ fileName: 'stale' }] });
    await settle();
    expect(s.results).toEqual([]);
    expect(s.searching).toBe(false);
  });

  it('ends the running state silently when the start or a poll fails, keeping the results', async () => {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    e.api.searchStart.mockRejectedValueOnce(new Error('409'));
    s.query = 'a';
    await s.start();
    expect(s.searching).toBe(false);

    const started = s.start();
    const id = e.answerStart();
    await started;
    e.reply(id, 'Running', [{ fileName: 'kept' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    e.api.searchResults.mockRejectedValueOnce(new Error('gone'));
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    expect(s.searching).toBe(false);
    expect(s.results).toEqual([{ fileName: 'kept' }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS * 3);
    expect(e.api.searchResults).toHaveBeenCalledTimes(2);
  });
});

describe('SearchStore.stop and reset', () => {
  async function running() {
    const e = fake_engine();
    const s = new SearchStore(e.api);
    s.query = 'q';
    const started = s.start();
    const id = e.answerStart();
    await started;
    e.reply(id, 'Running', [{ fileName: 'r', nbSeeders: 0 }]);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS);
    s.filterText = 'r';
    s.hideDead = true;
    return { e, s, id };
  }

  it('stop ends the search in the engine and keeps what was found', async () => {
    const { e, s, id } = await running();
    s.stop();
    expect(e.api.searchStop).toHaveBeenCalledWith(id);
    expect(s.searching).toBe(false);
    expect(s.results.length).toBe(1);
    expect(s.hasSearched).toBe(true);
    await vi.advanceTimersByTimeAsync(SEARCH_POLL_MS * 3);
    expect(e.api.searchResults).toHaveBeenCalledTimes(1);
  });

  it('reset also empties the query, results and filters', async () => {
    const { e, s, id } = await running();
    s.reset();
    expect(e.api.searchStop).toHaveBeenCalledWith(id);
    expect([s.query, s.results, s.filterText, s.hideDead, s.hasSearched, s.searching]).toEqual([
      '',
      [],
      '',
      false,
      false,
      false,
    ]);
  });
});

describe('SearchStore.toggleSort', () => {
  it.each([
    [
      'date first sorts newest first, then oldest first',
      ['date', 'date'],
      [
        ['date', 'desc'],
        ['date', 'asc'],
      ],
    ],
    ['name first sorts A to Z', ['name'], [['name', 'asc']]],
    [
      'site starts ascending, size descending',
      ['site', 'size'],
      [
        ['site', 'asc'],
        ['size', 'desc'],
      ],
    ],
    ['the default key flips', ['seeds'], [['seeds', 'asc']]],
  ] as const)('%s', (_n, keys, expected) => {
    const s = new SearchStore(fake_engine().api);
    const seen = keys.map((k) => {
      s.toggleSort(k);
      return [s.sortKey, s.sortDir];
    });
    expect(seen).toEqual(expected);
  });

  it('rows follow the filter, "Seeded only" and the sort', async () => {
    const s = new SearchStore(fake_engine().api);
    s.results = [
      { fileName: 'A', nbSeeders: 1 },
      { fileName: 'B', nbSeeders: 0 },
      { fileName: 'Ab', nbSeeders: 9 },
    ];
    expect(s.rows.map((r) => r.fileName)).toEqual(['Ab', 'A', 'B']);
    s.hideDead = true;
    expect(s.rows.length).toBe(2);
    s.filterText = 'b';
    expect(s.rows.map((r) => r.fileName)).toEqual(['Ab']);
  });
});
