// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Host } from './host';
import { fake_ipc, load_shell } from './test_support';

type Shell = Host;
const g = globalThis as unknown as Record<string, (v: unknown) => void>;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Resolves to 'pending' when the promise has not settled after the microtasks ran. */
async function state<T>(p: Promise<T>): Promise<T | 'pending'> {
  return Promise.race([
    p,
    Promise.resolve()
      .then(() => Promise.resolve())
      .then(() => 'pending' as const),
  ]);
}

const REQUEST = {
  sourcePath: '/data/Album: "live"',
  trackers: 'udp://a:6969/announce|http://b/announce',
  private: true,
};

describe('waiting senders inside the shell', () => {
  const cases: [string, (s: Host) => Promise<unknown>, string, string, number, unknown][] = [
    ['read_clipboard_via_shell', (s) => s.read_clipboard_via_shell(), '__kivoClip', 'kivo-readclip:', 3000, ''],
    [
      'request_update_check',
      (s) => s.request_update_check(),
      '__kivoUpdateResult',
      'kivo-checkupdate:',
      20000,
      { status: 'error', detail: 'timeout' },
    ],
    ['pick_plugin_files', (s) => s.pick_plugin_files(), '__kivoPluginPicked', 'kivo-pickplugin:', 120000, []],
    [
      'save_plugin_via_shell',
      (s) => s.save_plugin_via_shell('a.py', new Uint8Array([1])),
      '__kivoPluginTmp',
      'kivo-saveplugintmp:',
      20000,
      '',
    ],
    ['pick_folder', (s) => s.pick_folder(), '__kivoFolderPicked', 'kivo-pickfolder:', 120000, ''],
    ['pick_file', (s) => s.pick_file(), '__kivoFilePicked', 'kivo-pickfile:', 120000, ''],
    [
      'create_torrent_via_shell',
      (s) => s.create_torrent_via_shell(REQUEST),
      '__kivoTorrentCreated',
      'kivo-createtorrent:',
      1_800_000,
      { error: 'timeout' },
    ],
  ];

  it.each(cases)(
    '%s gives up after its time limit with the empty value',
    async (_n, call, callback, prefix, limit, empty) => {
      const { host, assign } = await load_shell({ ipc: fake_ipc() });
      const p = call(host);
      expect(typeof g[callback]).toBe('function');
      expect(String(assign.mock.calls[0][0]).startsWith(prefix)).toBe(true);
      vi.advanceTimersByTime(limit - 1);
      expect(await state(p)).toBe('pending');
      vi.advanceTimersByTime(1);
      expect(await p).toEqual(empty);
    },
  );

  it.each([
    [
      'read_clipboard_via_shell',
      (s: Shell) => s.read_clipboard_via_shell(),
      '__kivoClip',
      'magnet:?xt=1 "q"\n',
      'magnet:?xt=1 "q"\n',
    ],
    ['read_clipboard_via_shell with null', (s: Shell) => s.read_clipboard_via_shell(), '__kivoClip', null, ''],
    ['pick_folder', (s: Shell) => s.pick_folder(), '__kivoFolderPicked', 'D:\\films', 'D:\\films'],
    ['pick_file with undefined', (s: Shell) => s.pick_file(), '__kivoFilePicked', undefined, ''],
    [
      'pick_plugin_files',
      (s: Shell) => s.pick_plugin_files(),
      '__kivoPluginPicked',
      ['/a.py', '/b.py'],
      ['/a.py', '/b.py'],
    ],
    ['pick_plugin_files with a non-array', (s: Shell) => s.pick_plugin_files(), '__kivoPluginPicked', '/a.py', []],
    [
      'request_update_check',
      (s: Shell) => s.request_update_check(),
      '__kivoUpdateResult',
      { status: 'available', version: '0.4.0', notes: null },
      { status: 'available', version: '0.4.0', notes: null },
    ],
    [
      'create_torrent_via_shell',
      (s: Shell) => s.create_torrent_via_shell(REQUEST),
      '__kivoTorrentCreated',
      { dataBase64: 'ZA==', name: 'n', savePath: '/p', torrentPath: '/d/n.torrent' },
      { dataBase64: 'ZA==', name: 'n', savePath: '/p', torrentPath: '/d/n.torrent' },
    ],
    [
      'create_torrent_via_shell failing',
      (s: Shell) => s.create_torrent_via_shell(REQUEST),
      '__kivoTorrentCreated',
      { error: 'no such file' },
      { error: 'no such file' },
    ],
    [
      'create_torrent_via_shell with junk',
      (s: Shell) => s.create_torrent_via_shell(REQUEST),
      '__kivoTorrentCreated',
      'junk',
      { error: 'no torrent' },
    ],
  ])('%s resolves with the reply', async (_n, call, callback, reply, expected) => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    const p = call(host);
    g[callback](reply);
    expect(await p).toEqual(expected);
  });

  it('a newer call takes the callback; the older one ends through its own timer', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    const first = host.pick_folder();
    vi.advanceTimersByTime(1000);
    const second = host.pick_folder();
    g.__kivoFolderPicked('/picked');
    expect(await second).toBe('/picked');
    expect(await state(first)).toBe('pending');
    vi.advanceTimersByTime(119_000);
    expect(await first).toBe('');
    // The callback stays installed; a late second reply changes nothing.
    g.__kivoFolderPicked('/late');
    expect(await second).toBe('/picked');
  });

  it('request_update_install waits without a time limit', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    const p = host.request_update_install();
    expect(String(assign.mock.calls[0][0])).toMatch(/^kivo-install-update:\d+$/);
    vi.advanceTimersByTime(24 * 3600 * 1000);
    expect(await state(p)).toBe('pending');
    g.__kivoUpdateResult({ status: 'error', detail: 'signature' });
    expect(await p).toEqual({ status: 'error', detail: 'signature' });
  });

  it('on_update_progress installs the progress callback', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    const seen: unknown[] = [];
    host.on_update_progress((p) => seen.push(p));
    g.__kivoUpdateProgress(42);
    g.__kivoUpdateProgress(null);
    expect(seen).toEqual([42, null]);
  });

  it('save_plugin_via_shell carries a non-ASCII name intact (UTF-8, base64, URI encoding)', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    void host.save_plugin_via_shell('검색 é.py', new Uint8Array([0, 255, 10]));
    const url = String(assign.mock.calls[0][0]);
    expect(url.startsWith('kivo-saveplugintmp:')).toBe(true);
    const payload = decodeURIComponent(url.slice('kivo-saveplugintmp:'.length));
    const [name, data] = payload.split('|');
    const bytes = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    expect(new TextDecoder().decode(bytes(name))).toBe('검색 é.py');
    expect([...bytes(data)]).toEqual([0, 255, 10]);
    // No raw ":" in the encoded part.
    expect(url.slice('kivo-saveplugintmp:'.length)).not.toContain(':');
  });
});

describe('on_open_failure', () => {
  it('gets the path and reason of every open the shell could not do, and nothing for one that opened', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    const failed = vi.fn();
    host.on_open_failure(failed);
    host.shell_open_path('/d/film.mkv');
    host.shell_open_path('/d/notes.txt');
    await vi.runAllTimersAsync();
    expect(assign).toHaveBeenCalledTimes(2);
    g.__kivoOpened({ error: 'No application is registered as handling this file', path: '/d/film.mkv' });
    g.__kivoOpened({ error: '', path: '/d/notes.txt' });
    g.__kivoOpened('junk');
    expect(failed.mock.calls).toEqual([['/d/film.mkv', 'No application is registered as handling this file']]);
  });
});

describe('create_torrent_via_shell', () => {
  it('sends the request as encoded JSON after the clock, with no raw colon in it', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    void host.create_torrent_via_shell(REQUEST);
    const url = String(assign.mock.calls[0][0]);
    const m = /^kivo-createtorrent:(\d+):(.*)$/.exec(url);
    expect(m).not.toBeNull();
    expect(m![2]).not.toContain(':');
    expect(JSON.parse(decodeURIComponent(m![2]))).toEqual(REQUEST);
  });
});

describe('waiting senders outside the shell', () => {
  it('resolve at once without sending', async () => {
    const { host, assign } = await load_shell();
    expect(await host.pick_folder()).toBe('');
    expect(await host.pick_file()).toBe('');
    expect(await host.pick_plugin_files()).toEqual([]);
    expect(await host.save_plugin_via_shell('a.py', new Uint8Array())).toBe('');
    expect(await host.create_torrent_via_shell(REQUEST)).toBeNull();
    const status = await host.request_update_check();
    expect(status.status).toBe('error');
    expect(await host.request_update_install()).toEqual(status);
    expect(assign).not.toHaveBeenCalled();
  });

  it('read_clipboard_via_shell uses the web clipboard, empty on any error', async () => {
    const { host } = await load_shell();
    const readText = vi.fn().mockResolvedValueOnce('magnet:?xt=abc').mockRejectedValueOnce(new Error('denied'));
    vi.stubGlobal('navigator', { clipboard: { readText } });
    expect(await host.read_clipboard_via_shell()).toBe('magnet:?xt=abc');
    expect(await host.read_clipboard_via_shell()).toBe('');
  });
});
