// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { drain_once } from './drain';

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
    drain_once(deps);
    expect(deps.ui.openAddWithUrls.mock.calls).toEqual([['magnet:?xt=1'], ['https://x/y.torrent']]);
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
    drain_once(deps);
    expect(deps.api.addFiles).toHaveBeenCalledOnce();
  });
});
