// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, EngineTimeout } from '../../api';
import { give_blobs_their_bytes, read_text } from './file_test_support';
import { serve_file_adds, type FileAddApi, type PartMessage, type WorkerReply } from './file_adds';

// A worker that runs the worker's own code in this process, messages going each way a turn later.
// `fails` makes it fail as a worker that cannot start does, once it is first sent something.
let worker_api: FileAddApi;
let fails = false;
const sent: PartMessage[] = [];
class InProcessWorker {
  onmessage: ((e: { data: WorkerReply }) => void) | null = null;
  onerror: (() => void) | null = null;
  private readonly scope = {
    onmessage: null as ((e: MessageEvent<PartMessage>) => void) | null,
    postMessage: (data: WorkerReply) => setTimeout(() => this.onmessage?.({ data }), 0),
  };
  constructor() {
    serve_file_adds(this.scope, worker_api);
  }
  postMessage(data: PartMessage) {
    sent.push(data);
    if (fails) return setTimeout(() => this.onerror?.(), 0);
    setTimeout(() => this.scope.onmessage?.({ data } as MessageEvent<PartMessage>), 0);
  }
  terminate() {}
}

const b64 = (text: string) => Buffer.from(text).toString('base64');
give_blobs_their_bytes();

async function sender() {
  vi.resetModules();
  return import('./file_sender');
}

describe('send_torrent_file', () => {
  beforeEach(() => {
    vi.stubGlobal('Worker', InProcessWorker);
    fails = false;
    sent.length = 0;
  });
  afterEach(() => vi.unstubAllGlobals());

  it('hands a large file over part by part, each when the worker asks, and posts a small one after it first', async () => {
    const posted: File[] = [];
    worker_api = {
      addFiles: vi.fn(async (files: File[]) => void posted.push(...files)),
      torrentHashes: vi.fn(async () => []),
    };
    const page_api = { addFiles: vi.fn(), torrentHashes: vi.fn() };
    const { send_torrent_file } = await sender();
    const large = ['AAAA'.repeat(3), 'BBBB'.repeat(3), b64('end')];
    const first = send_torrent_file('large.torrent', large, page_api);
    // One part at a time: the next goes only once the worker has decoded the last.
    expect(sent.map((m) => m.index)).toEqual([0]);
    const second = send_torrent_file('small.torrent', [b64('d4:infoe')], page_api);
    await expect(second.outcome).resolves.toBe('added');
    expect(posted.map((f) => f.name)).toEqual(['small.torrent']);
    await expect(first.outcome).resolves.toBe('added');
    await first.handed;
    expect(posted.map((f) => f.name)).toEqual(['small.torrent', 'large.torrent']);
    expect(sent.filter((m) => m.name === 'large.torrent').map((m) => [m.index, m.count])).toEqual([
      [0, 3],
      [1, 3],
      [2, 3],
    ]);
    // Every message says where the engine's API is: the page's folder.
    expect(new Set(sent.map((m) => m.root))).toEqual(new Set([new URL('.', document.baseURI).href]));
    expect(await read_text(posted[1])).toBe(
      `${'\0'.repeat(9)}${Buffer.from('BBBB'.repeat(3), 'base64').toString('latin1')}end`,
    );
    expect(posted[1].type).toBe('application/x-bittorrent');
    expect(page_api.addFiles).not.toHaveBeenCalled();
  });

  it("gives the engine's answer as the page knows it: added, listed, unreadable, the refusal or the failure", async () => {
    const answers: Record<string, () => Promise<unknown>> = {
      'taken.torrent': async () => {},
      'refused.torrent': () => Promise.reject(new ApiError(200, 'Fails.')),
      'hung.torrent': () => Promise.reject(new EngineTimeout(30000)),
      'gone.torrent': () => Promise.reject(new TypeError('Load failed')),
    };
    worker_api = { addFiles: vi.fn((files: File[]) => answers[files[0].name]()), torrentHashes: vi.fn(async () => []) };
    const { send_torrent_file } = await sender();
    const send = (name: string, text = b64('d4:infoe')) => send_torrent_file(name, [text], worker_api).outcome;
    await expect(send('taken.torrent')).resolves.toBe('added');
    await expect(send('bad.torrent', '%%%')).resolves.toBe('unreadable');
    // Made anew on the page (its module, fresh here, has classes of its own).
    await expect(send('refused.torrent')).rejects.toMatchObject({ name: 'ApiError', status: 200, message: 'Fails.' });
    await expect(send('hung.torrent')).rejects.toMatchObject({ name: 'EngineTimeout', ms: 30000 });
    await expect(send('gone.torrent')).rejects.toMatchObject({ name: 'Error', message: 'TypeError: Load failed' });
  });

  it('decodes and posts on the page when the worker fails, the file it had and every later one', async () => {
    fails = true;
    const posted: string[] = [];
    const page_api = {
      addFiles: vi.fn(async (files: File[]) => void posted.push(await read_text(files[0]))),
      torrentHashes: vi.fn(async () => []),
    };
    const { send_torrent_file } = await sender();
    await expect(send_torrent_file('a.torrent', [b64('first'), b64('+more')], page_api).outcome).resolves.toBe('added');
    await expect(send_torrent_file('b.torrent', [b64('second')], page_api).outcome).resolves.toBe('added');
    expect(posted).toEqual(['first+more', 'second']);
    expect(sent).toHaveLength(1);
  });
});
