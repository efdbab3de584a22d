import { File as NodeFile } from 'node:buffer';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EngineApi } from '../../api';
import {
  add_with_file_selection,
  engine_takes_link,
  fetch_files_with_retry,
  FILE_LIST_TRIES,
  NEW_TORRENT_WAIT_MS,
  submit_adds,
  submit_problem,
  takes_stop_condition,
  wait_for_new_torrent,
  unticked_engine_indices,
  type AddFileEntry,
  type AddRequest,
  type EngineFile,
} from './add_flow';
import { parse_torrent_file } from '../../parsing/torrent_file';

const SAMPLE_BYTES = new Uint8Array(readFileSync(join(__dirname, '../../parsing/fixtures/sample-album.torrent')));
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';
const OTHER = 'ffffffffffffffffffffffffffffffffffffffff';
const MAGNET_A = 'magnet:?xt=urn:btih:' + 'a'.repeat(40);
const MAGNET_B = 'magnet:?xt=urn:btih:' + 'b'.repeat(40);

function sample_entry(checks = [true, false, true]): AddFileEntry {
  // jsdom's File cannot hand out its bytes; Node's can, as a browser's does.
  const file = new NodeFile([SAMPLE_BYTES], 'sample-album.torrent') as unknown as File;
  return { file, name: 'sample-album', size: 1640, parsed: parse_torrent_file(SAMPLE_BYTES), checks };
}

// The store's hashes, changed by the test as the sync loop would.
let store: string[];
const hashes = () => store;

function request(over: Partial<AddRequest>): AddRequest {
  return {
    links: '',
    entries: [],
    category: '',
    categorySavePath: '',
    savePath: '',
    startStopped: false,
    engineAddsStopped: false,
    uploadDisabled: false,
    magnetSelectFiles: false,
    magnetStopCondition: false,
    ...over,
  };
}

// Fake waits, but real event-loop turns: the page's digest and file reads are not timers, so fake
// time moves on only while the test's real time budget lasts.
async function settle<T>(p: Promise<T>, budget_ms = 4000): Promise<T> {
  let done = false;
  void p.finally(() => (done = true)).catch(() => {});
  const end = performance.now() + budget_ms;
  while (!done && performance.now() < end) {
    await new Promise((r) => setImmediate(r));
    await vi.advanceTimersByTimeAsync(50);
  }
  return p;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  store = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// What the engine (4.5.2) did with each line sent alone as `urls`: added a torrent or started a
// download, or dropped it.
describe('engine_takes_link', () => {
  const HEX = '0123456789abcdef0123456789abcdef01234567';
  it.each([
    [`magnet:?xt=urn:btih:${HEX}`, true],
    [`magnet:?dn=x&xt.1=urn:btih:${'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567'.toLowerCase()}`, true],
    [`magnet:?xt=urn:btmh:1220${'ab'.repeat(32)}`, true],
    [`MAGNET:?xt=urn:btih:${HEX}`, false],
    ['magnet:?dn=no-topic', false],
    ['magnet:?xt=urn:btih:123', false],
    ['https://example.org/a.torrent', true],
    ['HTTP://127.0.0.1:1/x.torrent', true],
    ['ftp://127.0.0.1/x.torrent', true],
    ['file:///tmp/x.torrent', true],
    [HEX, true],
    [HEX.toUpperCase(), true],
    ['abcdefghijklmnopqrstuvwxyz234567', true],
    [HEX.slice(1), false],
    ['not a link', false],
    ['example.org/a.torrent', false],
    // The engine reads a path as a .torrent file of its own machine, which the links box does not offer.
    ['/tmp/x.torrent', false],
  ])('%s: %s', (line, taken) => {
    expect(engine_takes_link(line)).toBe(taken);
  });
});

describe('wait_for_new_torrent', () => {
  it('takes only the expected hash, not another torrent that appears meanwhile', async () => {
    const found = wait_for_new_torrent(hashes, new Set(), SAMPLE_HASH);
    store = [OTHER];
    await vi.advanceTimersByTimeAsync(1000);
    store = [OTHER, SAMPLE_HASH];
    await vi.advanceTimersByTimeAsync(200);
    expect(await found).toBe(SAMPLE_HASH);
  });

  it('takes the expected hash even when the store still lists it from before it was removed', async () => {
    store = [SAMPLE_HASH];
    expect(await wait_for_new_torrent(hashes, new Set([SAMPLE_HASH]), SAMPLE_HASH)).toBe(SAMPLE_HASH);
  });

  it('without an expected hash takes the first hash missing from the snapshot', async () => {
    store = ['old'];
    const found = wait_for_new_torrent(hashes, new Set(['old']));
    store = ['old', 'new1', 'new2'];
    await vi.advanceTimersByTimeAsync(200);
    expect(await found).toBe('new1');
  });

  it('gives null once the limit has passed', async () => {
    let result: string | null | undefined;
    void wait_for_new_torrent(hashes, new Set(), SAMPLE_HASH).then((h) => (result = h));
    await vi.advanceTimersByTimeAsync(NEW_TORRENT_WAIT_MS - 400);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(600);
    expect(result).toBeNull();
  });
});

describe('fetch_files_with_retry', () => {
  it('asks again after a failure or an empty list', async () => {
    const files = vi
      .spyOn(EngineApi, 'files')
      .mockRejectedValueOnce(new Error('404'))
      .mockResolvedValueOnce([])
      .mockResolvedValue([{ name: 'a', size: 1, index: 0 }]);
    const got = fetch_files_with_retry('h');
    await vi.advanceTimersByTimeAsync(1000);
    expect(await got).toEqual([{ name: 'a', size: 1, index: 0 }]);
    expect(files).toHaveBeenCalledTimes(3);
  });

  it('gives an empty list after the last try', async () => {
    const files = vi.spyOn(EngineApi, 'files').mockResolvedValue([]);
    const got = fetch_files_with_retry('h');
    await vi.advanceTimersByTimeAsync(10000);
    expect(await got).toEqual([]);
    expect(files).toHaveBeenCalledTimes(FILE_LIST_TRIES);
  });
});

// The sample's files as the engine lists them: name, size, index.
const SAMPLE_FILES: EngineFile[] = [
  { name: 'sample-album/disc1/one.txt', size: 600, index: 0 },
  { name: 'sample-album/disc1/two.txt', size: 1040, index: 1 },
  { name: 'sample-album/readme.txt', size: 36, index: 2 },
];

describe('unticked_engine_indices', () => {
  const parsed = parse_torrent_file(SAMPLE_BYTES)!;
  const renamed = (names: string[]) => SAMPLE_FILES.map((f, i) => ({ ...f, name: names[i] }));
  it.each([
    ['the same names', SAMPLE_FILES, [1]],
    // Names the engine writes otherwise still match by index.
    [
      'no root folder (the engine\'s "no subfolder" layout)',
      renamed(['disc1/one.txt', 'disc1/two.txt', 'readme.txt']),
      [1],
    ],
    ['names the engine cleaned up or made unique', renamed(['x/a.txt', 'x/a.1.txt', '_']), [1]],
    ["the engine's own order", [SAMPLE_FILES[2], SAMPLE_FILES[0], SAMPLE_FILES[1]], [1]],
    ['no list', [], null],
    ['a file too few', SAMPLE_FILES.slice(0, 2), null],
    ['a file too many', [...SAMPLE_FILES, { name: 'x', size: 1, index: 3 }], null],
    ['another size at an index', [SAMPLE_FILES[0], { ...SAMPLE_FILES[1], size: 1 }, SAMPLE_FILES[2]], null],
    ['an index missing', [SAMPLE_FILES[0], { ...SAMPLE_FILES[1], index: 7 }, SAMPLE_FILES[2]], null],
  ] as const)('with %s gives %j', (_label, records, expected) => {
    expect(unticked_engine_indices(parsed, [true, false, true], records)).toEqual(expected);
  });
});

describe('add_with_file_selection', () => {
  function engine_with_sample(records: EngineFile[]) {
    const calls: string[] = [];
    vi.spyOn(EngineApi, 'addFiles').mockImplementation(async (_files, options) => {
      calls.push(`add ${JSON.stringify(options)}`);
      // An earlier torrent of the same submit shows up first, then ours.
      setTimeout(() => (store = [...store, OTHER]), 100);
      setTimeout(() => (store = [...store, SAMPLE_HASH]), 700);
    });
    vi.spyOn(EngineApi, 'files').mockImplementation(async (hash) => {
      calls.push(`files ${hash}`);
      return records as unknown as Record<string, unknown>[];
    });
    vi.spyOn(EngineApi, 'setFilePriority').mockImplementation(async (hash, ids, prio) => {
      calls.push(`prio ${hash} ${ids.join('|')} ${prio}`);
    });
    vi.spyOn(EngineApi, 'start').mockImplementation(async (h) => void calls.push(`start ${h}`));
    return calls;
  }

  it('unticks files by index on the torrent it added, then starts it', async () => {
    const calls = engine_with_sample(SAMPLE_FILES);
    const applied = await settle(
      add_with_file_selection(sample_entry([false, true, false]), { category: 'c' }, false, hashes),
    );
    expect(applied).toBe(true);
    expect(calls).toEqual([
      'add {"category":"c","stopped":"true","paused":"true"}',
      `files ${SAMPLE_HASH}`,
      `prio ${SAMPLE_HASH} 0|2 0`,
      `start ${SAMPLE_HASH}`,
    ]);
  });

  it('leaves the torrent stopped when asked', async () => {
    const calls = engine_with_sample(SAMPLE_FILES);
    expect(await settle(add_with_file_selection(sample_entry(), {}, true, hashes))).toBe(true);
    expect(calls.filter((c) => c.startsWith('start'))).toEqual([]);
  });

  it('keeps the torrent stopped and says so when the choice cannot be applied', async () => {
    // The engine's list never comes, does not match, or the priority call fails.
    const cases: [EngineFile[], boolean][] = [
      [[], false],
      [SAMPLE_FILES.slice(1), false],
      [SAMPLE_FILES, true],
    ];
    for (const [records, prio_fails] of cases) {
      store = [];
      const calls = engine_with_sample(records);
      if (prio_fails) vi.mocked(EngineApi.setFilePriority).mockRejectedValue(new Error('gone'));
      const applied = await settle(add_with_file_selection(sample_entry(), {}, false, hashes), 10000);
      expect(applied).toBe(false);
      expect(calls.filter((c) => c.startsWith('start'))).toEqual([]);
      vi.restoreAllMocks();
    }
  });

  it('leaves the torrent as added when it never appears', async () => {
    const calls = engine_with_sample([]);
    vi.mocked(EngineApi.addFiles).mockResolvedValue(undefined);
    const done = add_with_file_selection(sample_entry(), {}, false, hashes);
    store = [OTHER];
    expect(await settle(done)).toBe(false);
    expect(calls).toEqual([]);
  });
});

describe('takes_stop_condition', () => {
  it.each([
    ['2.8.19', true],
    ['2.8.18', true],
    ['2.8.17', false],
    ['2.8.3', false],
    ['2.9.2', true],
    ['2.11.4', true],
    ['3.0', true],
    ['2.7.99', false],
    [' 2.8.19\n', true],
    ['', false],
    ['v2.8.19', false],
    ['2', false],
  ])('Web API %j: %s', (version, expected) => expect(takes_stop_condition(version)).toBe(expected));
});

describe('submit_problem', () => {
  const entry = sample_entry();
  it.each([
    ['nothing', request({ links: '  \n' }), 'add.needInput'],
    ['a link', request({ links: MAGNET_A }), null],
    ['a file with one ticked', request({ entries: [entry] }), null],
    [
      'a file with none ticked',
      request({ links: MAGNET_A, entries: [{ ...entry, checks: [false, false, false] }] }),
      'add.needFiles',
    ],
    ['an unparsed file', request({ entries: [{ ...entry, parsed: null, checks: [] }] }), null],
  ])('%s', (_label, req, expected) => expect(submit_problem(req)).toBe(expected));
});

describe('submit_adds', () => {
  it('adds a file with every box ticked in one request, without asking for its files', async () => {
    const add = vi.spyOn(EngineApi, 'addFiles').mockResolvedValue();
    const files = vi.spyOn(EngineApi, 'files');
    await submit_adds(request({ entries: [sample_entry([true, true, true])], startStopped: true, savePath: ' /dl ' }), {
      hashes,
      queueMagnet: () => {},
      unmatched: () => {},
    });
    expect(add).toHaveBeenCalledTimes(1);
    expect(add.mock.calls[0][1]).toEqual({ savepath: '/dl', stopped: 'true', paused: 'true' });
    expect(files).not.toHaveBeenCalled();
  });

  it('with file selection for magnets: one add per magnet, then one for the other links', async () => {
    const urls = vi.spyOn(EngineApi, 'addUrls').mockImplementation(async (text) => {
      // The first magnet is still being listed when the second is added.
      if (text === MAGNET_A) setTimeout(() => (store = [...store, 'a'.repeat(40)]), 500);
      if (text === MAGNET_B) setTimeout(() => (store = [...store, 'b'.repeat(40)]), 100);
    });
    const queued: [string, boolean][] = [];
    const done = submit_adds(
      request({
        links: `${MAGNET_A}\r\nhttp://x/y.torrent\n\n  ${MAGNET_B}  `,
        magnetSelectFiles: true,
        startStopped: true,
        uploadDisabled: true,
      }),
      { hashes, queueMagnet: (h, s) => queued.push([h, s]), unmatched: () => {} },
    );
    await vi.advanceTimersByTimeAsync(3000);
    await done;
    expect(urls.mock.calls).toEqual([
      [MAGNET_A, { uploadDisabled: 'true' }],
      [MAGNET_B, { uploadDisabled: 'true' }],
      ['http://x/y.torrent', { uploadDisabled: 'true', stopped: 'true', paused: 'true' }],
    ]);
    expect(queued).toEqual([
      ['a'.repeat(40), true],
      ['b'.repeat(40), true],
    ]);
  });

  it.each([
    ['started', {}, { uploadDisabled: 'true', stopCondition: 'MetadataReceived' }, false],
    [
      'with a stopped start asked for',
      { startStopped: true },
      { uploadDisabled: 'true', stopCondition: 'MetadataReceived' },
      true,
    ],
    // Added stopped, it would never fetch the list: sent started, it ends stopped as the engine's setting asks.
    [
      'by an engine that adds stopped',
      { engineAddsStopped: true },
      { uploadDisabled: 'true', stopped: 'false', paused: 'false', stopCondition: 'MetadataReceived' },
      true,
    ],
  ])('an engine that stops at the metadata gets each magnet %s, to stop there', async (_label, over, options, keep) => {
    const urls = vi
      .spyOn(EngineApi, 'addUrls')
      .mockImplementation(async () => void setTimeout(() => (store = ['a'.repeat(40)]), 100));
    const start = vi.spyOn(EngineApi, 'start').mockResolvedValue();
    const stop = vi.spyOn(EngineApi, 'stop').mockResolvedValue();
    const queued: [string, boolean][] = [];
    await settle(
      submit_adds(
        request({ links: MAGNET_A, magnetSelectFiles: true, magnetStopCondition: true, uploadDisabled: true, ...over }),
        {
          hashes,
          queueMagnet: (h, s) => queued.push([h, s]),
          unmatched: () => {},
        },
      ),
    );
    expect(urls.mock.calls).toEqual([[MAGNET_A, options]]);
    expect([queued, start.mock.calls, stop.mock.calls]).toEqual([[['a'.repeat(40), keep]], [], []]);
  });

  it.each([
    [
      'downloads everything',
      {},
      [
        ['stop', 'a'.repeat(40)],
        ['start', 'a'.repeat(40)],
      ],
    ],
    ['ends stopped when that was asked', { startStopped: true }, [['stop', 'a'.repeat(40)]]],
  ])(
    'a magnet held at its metadata that is never listed %s: no choice will be made',
    async (_label, over, expected) => {
      vi.spyOn(EngineApi, 'addUrls').mockResolvedValue();
      const sent: string[][] = [];
      vi.spyOn(EngineApi, 'start').mockImplementation(async (h) => void sent.push(['start', ...h]));
      vi.spyOn(EngineApi, 'stop').mockImplementation(async (h) => void sent.push(['stop', ...h]));
      const queued: string[] = [];
      await settle(
        submit_adds(request({ links: MAGNET_A, magnetSelectFiles: true, magnetStopCondition: true, ...over }), {
          hashes,
          queueMagnet: (h) => queued.push(h),
          unmatched: () => {},
        }),
        10000,
      );
      expect([queued, sent]).toEqual([[], expected]);
    },
  );

  it('stops a magnet that asked for a stopped start when it is never listed', async () => {
    vi.spyOn(EngineApi, 'addUrls').mockResolvedValue();
    const stop = vi.spyOn(EngineApi, 'stop').mockResolvedValue();
    const queued: string[] = [];
    await settle(
      submit_adds(request({ links: MAGNET_A, magnetSelectFiles: true, startStopped: true }), {
        hashes,
        queueMagnet: (h) => queued.push(h),
        unmatched: () => {},
      }),
      10000,
    );
    expect([queued, stop.mock.calls]).toEqual([[], [[['a'.repeat(40)]]]]);
  });

  it('names each torrent whose file choice could not be applied', async () => {
    vi.spyOn(EngineApi, 'addFiles').mockImplementation(async () => void setTimeout(() => (store = [SAMPLE_HASH]), 100));
    vi.spyOn(EngineApi, 'files').mockResolvedValue(SAMPLE_FILES.slice(1) as unknown as Record<string, unknown>[]);
    const start = vi.spyOn(EngineApi, 'start');
    const unmatched: string[] = [];
    await settle(
      submit_adds(request({ entries: [sample_entry()] }), {
        hashes,
        queueMagnet: () => {},
        unmatched: (n) => unmatched.push(n),
      }),
      10000,
    );
    expect([unmatched, start.mock.calls]).toEqual([['sample-album'], []]);
  });

  it.each([
    [
      'the typed path',
      { category: 'tv', categorySavePath: '/tv', savePath: ' /mine ' },
      { category: 'tv', savepath: '/mine' },
    ],
    [
      "the category's path",
      { category: 'tv', categorySavePath: '/tv', savePath: '  ' },
      { category: 'tv', savepath: '/tv' },
    ],
    ['no path for a category without one', { category: 'tv', categorySavePath: '', savePath: '' }, { category: 'tv' }],
    ['no path without a category', { category: '', categorySavePath: '/tv', savePath: '' }, {}],
  ])('sends %s', async (_label, over, options) => {
    const urls = vi.spyOn(EngineApi, 'addUrls').mockResolvedValue();
    await submit_adds(request({ links: MAGNET_A, ...over }), { hashes, queueMagnet: () => {}, unmatched: () => {} });
    expect(urls.mock.calls).toEqual([[MAGNET_A, options]]);
  });

  it('without file selection sends the whole text in one request', async () => {
    const urls = vi.spyOn(EngineApi, 'addUrls').mockResolvedValue();
    await submit_adds(request({ links: ` ${MAGNET_A}\n${MAGNET_B} `, category: 'tv' }), {
      hashes,
      queueMagnet: () => {},
      unmatched: () => {},
    });
    expect(urls.mock.calls).toEqual([[`${MAGNET_A}\n${MAGNET_B}`, { category: 'tv' }]]);
  });

  it('raises the first refused add and sends nothing after it', async () => {
    vi.spyOn(EngineApi, 'addUrls').mockRejectedValue(new Error('refused'));
    const add = vi.spyOn(EngineApi, 'addFiles').mockResolvedValue();
    await expect(
      submit_adds(request({ links: MAGNET_A, entries: [sample_entry()] }), {
        hashes,
        queueMagnet: () => {},
        unmatched: () => {},
      }),
    ).rejects.toThrow('refused');
    expect(add).not.toHaveBeenCalled();
  });
});
