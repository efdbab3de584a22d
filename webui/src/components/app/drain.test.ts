// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { ApiError, EngineTimeout } from '../../api';
import { drain_once, pending_adds_done, settle_pending_adds } from './drain';
import { give_blobs_their_bytes, read_bytes, read_text } from './file_test_support';

give_blobs_their_bytes();

describe('drain_once', () => {
  it('hands links to the add dialog in order and posts files at once', async () => {
    const records = [
      { kind: 'url', url: 'magnet:?xt=1' },
      { kind: 'file', name: 'A.TORRENT', dataBase64: btoa('d4:infoe') },
      { kind: 'url', url: 'https://x/y.torrent' },
      { kind: 'file', name: 'bad.torrent', dataBase64: '%%%' },
    ];
    const deps = {
      drain: () => records.splice(0),
      ui: { openAddWithUrls: vi.fn() },
      api: { addFiles: vi.fn(async (_files: File[]) => {}), torrentHashes: vi.fn(async () => []) },
      acknowledge: vi.fn(),
    };
    const files = drain_once(deps);
    expect(deps.ui.openAddWithUrls.mock.calls).toEqual([
      ['magnet:?xt=1', undefined],
      ['https://x/y.torrent', undefined],
    ]);
    await files;
    expect(deps.api.addFiles).toHaveBeenCalledOnce();
    const [file] = deps.api.addFiles.mock.calls[0][0];
    expect(file.name).toBe('A.TORRENT');
    expect(file.type).toBe('application/x-bittorrent');
    expect(file.size).toBe(8);
    expect(await read_text(file)).toBe('d4:infoe');
    await drain_once(deps);
    expect(deps.api.addFiles).toHaveBeenCalledOnce();
  });

  it('decodes a large file from its parts without holding up the page and posts the files in the order given', async () => {
    const large = Uint8Array.from({ length: 3 << 20 }, (_, i) => (i * 31) & 0xff);
    const text = Buffer.from(large).toString('base64');
    const records = [
      // As the shell sends a large file: its base64 text in parts of whole 4-character groups.
      { kind: 'file', name: 'large.torrent', dataBase64Parts: [text.slice(0, 1 << 20), text.slice(1 << 20)] },
      { kind: 'file', name: 'small.torrent', dataBase64: btoa('d4:infoe') },
    ];
    const posted: File[] = [];
    const deps = {
      drain: () => records.splice(0),
      ui: { openAddWithUrls: vi.fn() },
      api: {
        addFiles: vi.fn(async (files: File[]) => void posted.push(...files)),
        torrentHashes: vi.fn(async () => []),
      },
      acknowledge: vi.fn(),
    };
    let other_task_ran_first = false;
    setTimeout(() => (other_task_ran_first = posted.length === 0), 0);
    await drain_once(deps);
    expect(other_task_ran_first).toBe(true);
    expect(posted.map((f) => f.name)).toEqual(['large.torrent', 'small.torrent']);
    expect(Buffer.from(await read_bytes(posted[0])).equals(Buffer.from(large))).toBe(true);
  });
});

describe('settle_pending_adds', () => {
  const file = (name: string) => ({ kind: 'file', name, dataBase64: btoa('d4:infoe') });

  it('adds what waits, and what comes meanwhile, and resolves once the engine answered every post', async () => {
    const records: unknown[] = [file('a.torrent'), { kind: 'url', url: 'magnet:?xt=1' }];
    const answers: Array<(ok: boolean) => void> = [];
    const deps = {
      drain: () => records.splice(0),
      ui: { openAddWithUrls: vi.fn() },
      api: {
        addFiles: vi.fn(
          (_files: File[]) =>
            new Promise<void>((resolve, reject) => answers.push((ok) => (ok ? resolve() : reject(new Error('no'))))),
        ),
        torrentHashes: vi.fn(async () => []),
      },
      acknowledge: vi.fn(),
    };
    let settled = false;
    const settling = settle_pending_adds(deps).then(() => (settled = true));
    expect(deps.ui.openAddWithUrls).toHaveBeenCalledWith('magnet:?xt=1', undefined);
    await vi.waitFor(() => expect(deps.api.addFiles).toHaveBeenCalledOnce());
    // The shell pushes one more while the first post waits.
    records.push(file('b.torrent'));
    answers[0](true);
    await vi.waitFor(() => expect(deps.api.addFiles).toHaveBeenCalledTimes(2));
    expect(settled).toBe(false);
    // A refused post settles too (the page shows the refusal on its own).
    const refused = new Promise((resolve) => process.once('unhandledRejection', resolve));
    answers[1](false);
    await settling;
    await refused;
    expect(deps.api.addFiles.mock.calls.map(([[f]]) => f.name)).toEqual(['a.torrent', 'b.torrent']);
  });

  it('resolves after its limit when the engine does not answer', async () => {
    let answer: () => void = () => {};
    const records: unknown[] = [file('hung.torrent')];
    const deps = {
      drain: () => records.splice(0),
      ui: { openAddWithUrls: vi.fn() },
      api: {
        addFiles: vi.fn(() => new Promise<void>((resolve) => (answer = resolve))),
        torrentHashes: vi.fn(async () => []),
      },
      acknowledge: vi.fn(),
    };
    await settle_pending_adds(deps, 50);
    expect(deps.api.addFiles).toHaveBeenCalledOnce();
    answer();
  });

  it('resolves at once with nothing waiting, and before the drain loop runs', async () => {
    const deps = {
      drain: () => [],
      ui: { openAddWithUrls: vi.fn() },
      api: { addFiles: vi.fn(async () => {}), torrentHashes: vi.fn(async () => []) },
      acknowledge: vi.fn(),
    };
    await settle_pending_adds(deps);
    await settle_pending_adds(null);
    expect(deps.api.addFiles).not.toHaveBeenCalled();
  });
});

describe("acknowledging the shell's records", () => {
  const file = (id: string) => ({ id, kind: 'file', name: `${id}.torrent`, dataBase64: btoa('d4:infoe') });
  // A page whose shell pushes `records` into its array, and whose engine answers each add by `answer`.
  function page(answer: (name: string) => Promise<void>) {
    const pushed: unknown[] = [];
    const deps = {
      drain: () => pushed.splice(0),
      ui: { openAddWithUrls: vi.fn() },
      api: {
        addFiles: vi.fn((files: File[]) => answer(files[0].name)),
        torrentHashes: vi.fn(async (_ids: readonly string[]): Promise<string[]> => []),
      },
      acknowledge: vi.fn(),
    };
    return { pushed, deps, acked: () => deps.acknowledge.mock.calls.flat(2) };
  }

  it('acknowledges a file once the engine answered its add, a refusal too, but not one left without an answer', async () => {
    const refused = new Promise((resolve) => process.once('unhandledRejection', resolve));
    const lost = new Promise((resolve) =>
      process.once('unhandledRejection', () => process.once('unhandledRejection', resolve)),
    );
    const p = page(async (name) => {
      if (name === 'f-refused.torrent') throw new ApiError(200, 'Fails.');
      if (name === 'f-timeout.torrent') throw new EngineTimeout(30000);
    });
    p.pushed.push(file('f-taken'), file('f-refused'), file('f-timeout'), {
      id: 'f-bad',
      kind: 'file',
      name: 'x',
      dataBase64: '%%%',
    });
    await drain_once(p.deps);
    await refused;
    await lost;
    await vi.waitFor(() => expect(p.acked().sort()).toEqual(['f-bad', 'f-refused', 'f-taken']));
  });

  it('acknowledges a file the engine refused but lists already without showing a refusal, and shows a real one', async () => {
    const hybrid = readFileSync(path.join(import.meta.dirname, '../../parsing/fixtures/hybrid-album.torrent')).toString(
      'base64',
    );
    const rejections: unknown[] = [];
    const note = (e: unknown) => rejections.push(e);
    process.on('unhandledRejection', note);
    try {
      const p = page(async () => {
        throw new ApiError(200, 'Fails.');
      });
      // The engine lists the hybrid torrent under its v2 id, and nothing else.
      p.deps.api.torrentHashes = vi.fn(async (ids: readonly string[]) =>
        ids.filter((id) => id === 'c50095bbe3e3f454fbb6b76caabbf7ea8c246aa5'),
      );
      p.pushed.push({ id: 'k-listed', kind: 'file', name: 'hybrid.torrent', dataBase64: hybrid }, file('k-refused'));
      await drain_once(p.deps);
      await vi.waitFor(() => expect(p.acked().sort()).toEqual(['k-listed', 'k-refused']), { timeout: 5000 });
      await vi.waitFor(() => expect(rejections).toHaveLength(1));
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(rejections).toEqual([new ApiError(200, 'Fails.')]);
    } finally {
      process.off('unhandledRejection', note);
    }
  });

  it('adds a record handed over again only once, and acknowledges again one it is done with', async () => {
    let answer: () => void = () => {};
    const p = page(() => new Promise<void>((resolve) => (answer = resolve)));
    const link = { id: 'l-1', kind: 'url', url: 'magnet:?xt=1' };
    p.pushed.push(file('r-1'), link);
    await vi.waitFor(async () => {
      await drain_once(p.deps);
      expect(p.deps.api.addFiles).toHaveBeenCalledOnce();
    });
    expect(p.deps.ui.openAddWithUrls.mock.calls).toEqual([['magnet:?xt=1', 'l-1']]);
    // Both under way: the file waits for the engine, the link in the add dialog.
    p.pushed.push(file('r-1'), link);
    await drain_once(p.deps);
    expect(p.deps.api.addFiles).toHaveBeenCalledOnce();
    expect(p.deps.ui.openAddWithUrls).toHaveBeenCalledOnce();
    expect(p.acked()).toEqual([]);
    answer();
    pending_adds_done(['l-1']);
    await vi.waitFor(() => expect(p.acked().sort()).toEqual(['l-1', 'r-1']));
    // Handed over once more (the acknowledgement was lost): acknowledged, not added.
    p.pushed.push(file('r-1'), link);
    await drain_once(p.deps);
    expect(p.deps.api.addFiles).toHaveBeenCalledOnce();
    expect(p.deps.ui.openAddWithUrls).toHaveBeenCalledOnce();
    expect(p.acked().sort()).toEqual(['l-1', 'l-1', 'r-1', 'r-1']);
  });

  it('remembers what it is done with across a reload of the page', async () => {
    const p = page(async () => {});
    p.pushed.push(file('s-1'));
    await drain_once(p.deps);
    await vi.waitFor(() => expect(p.acked()).toEqual(['s-1']));
    vi.resetModules();
    const reloaded = await import('./drain');
    const q = page(async () => {});
    q.pushed.push(file('s-1'), file('s-2'));
    await reloaded.drain_once(q.deps);
    expect(q.deps.api.addFiles.mock.calls.map(([[f]]) => f.name)).toEqual(['s-2.torrent']);
    await vi.waitFor(() => expect(q.acked().sort()).toEqual(['s-1', 's-2']));
  });
});
