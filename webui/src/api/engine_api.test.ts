import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EngineApi } from './engine_api';
import { ApiError, ENGINE_REPLY_TIMEOUT_MS, EngineTimeout, api_get } from './request';

interface Sent {
  url: string;
  method: string;
  body: unknown;
  init: RequestInit;
}

let sent: Sent[];
let reply: (url: string) => Response | Promise<Response>;

beforeEach(() => {
  sent = [];
  reply = () => new Response('Ok.');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit = {}) => {
      sent.push({ url, method: init.method ?? 'GET', body: init.body, init });
      return reply(url);
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

/** The form fields of the last request (query for GET, body for POST). */
const fields = (s: Sent = sent[sent.length - 1]) =>
  Object.fromEntries(new URLSearchParams(s.method === 'GET' ? (s.url.split('?')[1] ?? '') : String(s.body)));

describe('request forms', () => {
  it('a GET without parameters has no "?"; with parameters, even empty ones, it has', async () => {
    reply = () => new Response('{}');
    await EngineApi.version();
    await EngineApi.maindata(0);
    await EngineApi.rssRules();
    await api_get('x', {});
    expect(sent.map((s) => s.url)).toEqual([
      'api/v2/app/version',
      'api/v2/sync/maindata?rid=0',
      'api/v2/rss/rules',
      'api/v2/x?',
    ]);
    expect(sent[0].init.credentials).toBe('same-origin');
  });

  it('a POST is form-urlencoded, same-origin, with an empty body when there are no parameters', async () => {
    await EngineApi.toggleAltSpeedLimits();
    await EngineApi.renameTorrent('h1', 'a & b=c');
    expect(sent[0]).toMatchObject({ url: 'api/v2/transfer/toggleSpeedLimitsMode', method: 'POST', body: '' });
    expect(sent[0].init.headers).toEqual({ 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' });
    expect(sent[0].init.credentials).toBe('same-origin');
    expect(fields()).toEqual({ hash: 'h1', name: 'a & b=c' });
  });

  it('a reply that is not 2xx raises ApiError with the status and body text', async () => {
    reply = () => new Response('Bad hash', { status: 409, statusText: 'Conflict' });
    const e = await EngineApi.recheck(['x']).catch((err) => err);
    expect(e).toBeInstanceOf(EngineApi.ApiError);
    expect([e.status, e.message]).toEqual([409, 'Bad hash']);
  });

  it('a network failure reaches the caller unchanged', async () => {
    const down = new TypeError('Failed to fetch');
    reply = () => Promise.reject(down);
    await expect(EngineApi.version()).rejects.toBe(down);
  });

  it('a body that is not JSON fails a JSON call', async () => {
    reply = () => new Response('<html>');
    await expect(EngineApi.getPreferences()).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('parameter joins', () => {
  it.each([
    ['start all', () => EngineApi.start(['all']), 'torrents/start', { hashes: 'all' }],
    [
      'hashes with "|"',
      () => EngineApi.remove(['a', 'b'], true),
      'torrents/delete',
      { hashes: 'a|b', deleteFiles: 'true' },
    ],
    [
      'force start',
      () => EngineApi.setForceStart(['a'], false),
      'torrents/setForceStart',
      { hashes: 'a', value: 'false' },
    ],
    ['queue move', () => EngineApi.queueMove(['a', 'b'], 'topPrio'), 'torrents/topPrio', { hashes: 'a|b' }],
    [
      'speed limit',
      () => EngineApi.setTorrentUploadLimit(['a'], 51200),
      'torrents/setUploadLimit',
      { hashes: 'a', limit: '51200' },
    ],
    [
      'file ids with "|"',
      () => EngineApi.setFilePriority('h', [0, 3], 7),
      'torrents/filePrio',
      { hash: 'h', id: '0|3', priority: '7' },
    ],
    [
      'trackers added with line feeds',
      () => EngineApi.addTrackers('h', ['u1', 'u2']),
      'torrents/addTrackers',
      { hash: 'h', urls: 'u1\nu2' },
    ],
    [
      'trackers removed with "|"',
      () => EngineApi.removeTrackers('h', ['u1', 'u2']),
      'torrents/removeTrackers',
      { hash: 'h', urls: 'u1|u2' },
    ],
    [
      'categories removed with line feeds',
      () => EngineApi.removeCategories(['a', 'b']),
      'torrents/removeCategories',
      { categories: 'a\nb' },
    ],
    [
      'category created',
      () => EngineApi.createCategory('tv', '/d/tv'),
      'torrents/createCategory',
      { category: 'tv', savePath: '/d/tv' },
    ],
    ['tags with ","', () => EngineApi.createTags(['a', 'b']), 'torrents/createTags', { tags: 'a,b' }],
    [
      'tags on torrents',
      () => EngineApi.removeTags(['h1', 'h2'], ['x', 'y']),
      'torrents/removeTags',
      { hashes: 'h1|h2', tags: 'x,y' },
    ],
    [
      'preferences as JSON',
      () => EngineApi.setPreferences({ dht: false, save_path: '/d' }),
      'app/setPreferences',
      { json: '{"dht":false,"save_path":"/d"}' },
    ],
    [
      'feed with an empty path',
      () => EngineApi.rssAddFeed('http://f/rss'),
      'rss/addFeed',
      { url: 'http://f/rss', path: '' },
    ],
    ['rss refresh', () => EngineApi.rssRefresh('Feeds\\A'), 'rss/refreshItem', { itemPath: 'Feeds\\A' }],
    [
      'rule as JSON',
      () => EngineApi.rssSetRule('r', { enabled: true }),
      'rss/setRule',
      { ruleName: 'r', ruleDef: '{"enabled":true}' },
    ],
    [
      'plugin sources with "|"',
      () => EngineApi.installPlugins(['/a.py', 'http://x/b.py']),
      'search/installPlugin',
      { sources: '/a.py|http://x/b.py' },
    ],
    [
      'plugins enabled',
      () => EngineApi.enableAllPlugins(['a', 'b']),
      'search/enablePlugin',
      { names: 'a|b', enable: 'true' },
    ],
    [
      'creator fields as given',
      () => EngineApi.createTorrent({ sourcePath: '/s', trackers: 'a|b', private: false, format: 'hybrid' }),
      'torrentcreator/addTask',
      { sourcePath: '/s', trackers: 'a|b', private: 'false', format: 'hybrid' },
    ],
  ])('%s', async (_name, call, endpoint, expected) => {
    await call();
    expect(sent).toHaveLength(1);
    expect(sent[0].url.split('?')[0]).toBe(`api/v2/${endpoint}`);
    expect(fields()).toEqual(expected);
  });

  it.each([
    ['rss items', () => EngineApi.rssItems(), 'api/v2/rss/items?withData=true'],
    ['search results capped at 100', () => EngineApi.searchResults(5), 'api/v2/search/results?id=5&limit=100'],
    ['peers', () => EngineApi.peers('h', 3), 'api/v2/sync/torrentPeers?hash=h&rid=3'],
  ])('GET %s', async (_name, call, url) => {
    reply = () => new Response('{}');
    await call();
    expect(sent.map((s) => s.url)).toEqual([url]);
  });

  it('search start sends the enabled plugins and returns the id', async () => {
    reply = () => new Response('{"id":12}');
    expect(await EngineApi.searchStart('ubuntu iso')).toBe(12);
    expect(fields()).toEqual({ pattern: 'ubuntu iso', plugins: 'enabled', category: 'all' });
  });

  it('plugin calls with an empty list send nothing', async () => {
    await EngineApi.installPlugins([]);
    await EngineApi.uninstallPlugins([]);
    await EngineApi.enableAllPlugins([]);
    expect(sent).toEqual([]);
  });
});

describe('start and stop fall back to the old endpoint names', () => {
  it.each([
    ['start', 404, ['torrents/start', 'torrents/resume'], 'ok'],
    ['start', 405, ['torrents/start', 'torrents/resume'], 'ok'],
    ['start', 403, ['torrents/start'], 403],
    ['start', 500, ['torrents/start'], 500],
    ['stop', 404, ['torrents/stop', 'torrents/pause'], 'ok'],
    ['stop', 405, ['torrents/stop', 'torrents/pause'], 'ok'],
    ['stop', 403, ['torrents/stop'], 403],
  ] as const)('%s answered %d', async (method, status, endpoints, outcome) => {
    reply = (url) =>
      url.endsWith('/start') || url.endsWith('/stop') ? new Response('', { status }) : new Response('');
    const result = await EngineApi[method](['h1', 'h2']).then(
      () => 'ok',
      (e) => (e instanceof ApiError ? e.status : e),
    );
    expect(result).toBe(outcome);
    expect(sent.map((s) => s.url.replace('api/v2/', ''))).toEqual(endpoints);
    for (const s of sent) expect(fields(s)).toEqual({ hashes: 'h1|h2' });
  });

  it('the fallback’s own failure is the outcome', async () => {
    reply = (url) => new Response('', { status: url.endsWith('/resume') ? 409 : 404 });
    await expect(EngineApi.start(['h'])).rejects.toMatchObject({ status: 409 });
    expect(sent).toHaveLength(2);
  });

  it('a network failure is raised without trying the old name', async () => {
    reply = () => Promise.reject(new TypeError('Failed to fetch'));
    await expect(EngineApi.stop(['h'])).rejects.toBeInstanceOf(TypeError);
    expect(sent).toHaveLength(1);
  });
});

describe('adding torrents', () => {
  it('addUrls without options sends only urls; with the dialog options sends them all', async () => {
    await EngineApi.addUrls('magnet:?xt=urn:btih:abc');
    expect(fields()).toEqual({ urls: 'magnet:?xt=urn:btih:abc' });
    await EngineApi.addUrls('m1\nm2', {
      savepath: '/d',
      category: 'tv',
      uploadDisabled: 'true',
      stopped: 'true',
      paused: 'true',
    });
    expect(Object.keys(fields())).toEqual(['urls', 'savepath', 'category', 'uploadDisabled', 'stopped', 'paused']);
    expect(fields().urls).toBe('m1\nm2');
  });

  it('addFiles sends one torrents part per file, in order, before the options, without a Content-Type', async () => {
    const a = new File([new Uint8Array([1])], 'a.torrent', { type: 'application/x-bittorrent' });
    const b = new File([new Uint8Array([2])], 'b.torrent');
    await EngineApi.addFiles([a, b], { savepath: '/d', stopped: 'true', paused: 'true' });
    const body = sent[0].body as FormData;
    expect(sent[0].url).toBe('api/v2/torrents/add');
    expect(sent[0].init.headers).toBeUndefined();
    expect([...body.keys()]).toEqual(['torrents', 'torrents', 'savepath', 'stopped', 'paused']);
    const parts = body.getAll('torrents') as File[];
    expect(parts.map((f) => [f.name, f.type])).toEqual([
      ['a.torrent', 'application/x-bittorrent'],
      ['b.torrent', ''],
    ]);
  });

  it('addFiles reports a refusal with the status text', async () => {
    reply = () => new Response('long body', { status: 415, statusText: 'Unsupported Media Type' });
    await expect(EngineApi.addFiles([new File([], 'x.torrent')])).rejects.toMatchObject({
      status: 415,
      message: 'Unsupported Media Type',
    });
  });

  it.each([
    ['addUrls', () => EngineApi.addUrls('magnet:?xt=dup')],
    ['addFiles', () => EngineApi.addFiles([new File([], 'dup.torrent')])],
  ])('%s treats the engine’s 200 "Fails." as a failure', async (_n, call) => {
    reply = () => new Response('Fails.');
    const e = await call().catch((err) => err);
    expect(e).toBeInstanceOf(ApiError);
    expect(e.message).toBe('Fails.');
  });
});

describe('swallowed failures', () => {
  it('logout, searchStop and networkInterfaces never fail', async () => {
    reply = () => new Response('nope', { status: 500 });
    await expect(EngineApi.logout()).resolves.toBeUndefined();
    await expect(EngineApi.searchStop(1)).resolves.toBeUndefined();
    expect(await EngineApi.networkInterfaces()).toEqual([]);
    reply = () => Promise.reject(new TypeError('down'));
    await expect(EngineApi.logout()).resolves.toBeUndefined();
    expect(await EngineApi.networkInterfaces()).toEqual([]);
  });

  it('removeKeepalive starts a keep-alive delete and returns at once, whatever happens', async () => {
    reply = () => Promise.reject(new TypeError('unloading'));
    expect(EngineApi.removeKeepalive(['a', 'b'], false)).toBeUndefined();
    expect(sent[0]).toMatchObject({ url: 'api/v2/torrents/delete', method: 'POST' });
    expect(sent[0].init.keepalive).toBe(true);
    expect(fields()).toEqual({ hashes: 'a|b', deleteFiles: 'false' });
    vi.stubGlobal('fetch', () => {
      throw new TypeError('no fetch');
    });
    expect(() => EngineApi.removeKeepalive(['a'], true)).not.toThrow();
  });

  it('login is true only for a reply starting with "Ok"', async () => {
    reply = () => new Response('Ok.');
    expect(await EngineApi.login('admin', 'p&w')).toBe(true);
    expect(fields()).toEqual({ username: 'admin', password: 'p&w' });
    reply = () => new Response('Fails.');
    expect(await EngineApi.login('admin', 'x')).toBe(false);
  });
});

describe('the first full sync, started as the page begins to run', () => {
  afterEach(() => void EngineApi.firstMaindata()?.catch(() => {}));

  it('is a same-origin full sync, taken once as the maindata reply', async () => {
    reply = () => new Response('{"rid":4,"full_update":true}');
    expect(EngineApi.firstMaindata()).toBeNull();
    EngineApi.startFirstSync();
    expect(sent.map((s) => [s.url, s.init.credentials])).toEqual([['api/v2/sync/maindata?rid=0', 'same-origin']]);
    expect(await EngineApi.firstMaindata()).toEqual({ rid: 4, full_update: true });
    expect(EngineApi.firstMaindata()).toBeNull();
    expect(sent).toHaveLength(1);
  });

  it('a refusal or a network failure reaches the taker, however late it takes the request', async () => {
    reply = () => new Response('Forbidden', { status: 403 });
    EngineApi.startFirstSync();
    await new Promise((r) => setTimeout(r, 10));
    const refused = await EngineApi.firstMaindata()!.catch((e) => e);
    expect([refused instanceof ApiError, refused.status]).toEqual([true, 403]);
    const down = new TypeError('Failed to fetch');
    reply = () => Promise.reject(down);
    EngineApi.startFirstSync();
    await new Promise((r) => setTimeout(r, 10));
    await expect(EngineApi.firstMaindata()).rejects.toBe(down);
  });
});

describe('every request has a time limit', () => {
  afterEach(() => vi.useRealTimers());

  /** A fetch that never answers, but ends with its signal's reason when cancelled, as browsers do. */
  const hang = (url: string) => {
    const { signal } = sent.find((s) => s.url === url)!.init;
    return new Promise<Response>((_, reject) =>
      signal!.addEventListener('abort', () => reject(new DOMException('The user aborted a request.', 'AbortError'))),
    );
  };

  it.each([
    ['a GET', () => EngineApi.getPreferences()],
    ['a POST', () => EngineApi.renameTorrent('h', 'n')],
    ['a multipart add', () => EngineApi.addFiles([new File(['d'], 'a.torrent')])],
  ])('%s that gets no reply fails after 30 s with the timeout, and its request is cancelled', async (_, call) => {
    vi.useFakeTimers();
    reply = hang;
    const outcome = call().catch((e) => e);
    await vi.advanceTimersByTimeAsync(ENGINE_REPLY_TIMEOUT_MS - 1);
    expect(sent[0].init.signal!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const e = await outcome;
    expect(e).toBeInstanceOf(EngineTimeout);
    expect(e.message).not.toMatch(/abort/i);
    expect(sent[0].init.signal!.aborted).toBe(true);
  });

  it('a reply whose body stops half way times out too; a full reply leaves no timer behind', async () => {
    vi.useFakeTimers();
    reply = () => new Response(new ReadableStream({ start: (c) => c.enqueue(new TextEncoder().encode('{"a":')) }));
    const outcome = EngineApi.getPreferences().catch((e) => e);
    await vi.advanceTimersByTimeAsync(ENGINE_REPLY_TIMEOUT_MS);
    expect(await outcome).toBeInstanceOf(EngineTimeout);

    reply = () => new Response('{"save_path":"/d"}');
    expect(await EngineApi.getPreferences()).toEqual({ save_path: '/d' });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('the keep-alive delete, whose outcome nobody reads, is sent without one', () => {
    EngineApi.removeKeepalive(['a'], false);
    expect(sent[0].init.signal).toBeUndefined();
  });
});
