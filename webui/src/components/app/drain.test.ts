// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { drain_once, settle_pending_adds } from './drain';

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
      api: { addFiles: vi.fn(async (_files: File[]) => {}) },
    };
    const files = drain_once(deps);
    expect(deps.ui.openAddWithUrls.mock.calls).toEqual([['magnet:?xt=1'], ['https://x/y.torrent']]);
    await files;
    expect(deps.api.addFiles).toHaveBeenCalledOnce();
    const [file] = deps.api.addFiles.mock.calls[0][0];
    expect(file.name).toBe('A.TORRENT');
    expect(file.type).toBe('application/x-bittorrent');
    expect(file.size).toBe(8);
    const bytes = await new Promise<string>((resolve) => {
      const r = new FileReader();
      r.onload = () => resolve(String(r.result));
      r.readAsText(file);
    });
    expect(bytes).toBe('d4:infoe');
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
      api: { addFiles: vi.fn(async (files: File[]) => void posted.push(...files)) },
    };
    let other_task_ran_first = false;
    setTimeout(() => (other_task_ran_first = posted.length === 0), 0);
    await drain_once(deps);
    expect(other_task_ran_first).toBe(true);
    expect(posted.map((f) => f.name)).toEqual(['large.torrent', 'small.torrent']);
    const read = await new Promise<ArrayBuffer>((resolve) => {
      const r = new FileReader();
      r.onload = () => resolve(r.result as ArrayBuffer);
      r.readAsArrayBuffer(posted[0]);
    });
    expect(Buffer.from(read).equals(Buffer.from(large))).toBe(true);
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
          (_files: File[]) => new Promise<void>((resolve, reject) => answers.push((ok) => (ok ? resolve() : reject(new Error('no'))))),
        ),
      },
    };
    let settled = false;
    const settling = settle_pending_adds(deps).then(() => (settled = true));
    expect(deps.ui.openAddWithUrls).toHaveBeenCalledWith('magnet:?xt=1');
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

  it('resolves at once with nothing waiting, and before the drain loop runs', async () => {
    const deps = { drain: () => [], ui: { openAddWithUrls: vi.fn() }, api: { addFiles: vi.fn(async () => {}) } };
    await settle_pending_adds(deps);
    await settle_pending_adds(null);
    expect(deps.api.addFiles).not.toHaveBeenCalled();
  });
});
