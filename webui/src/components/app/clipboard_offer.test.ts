import { describe, expect, it, vi } from 'vitest';
import { make_clipboard_offer } from './clipboard_offer';

describe('clipboard magnet offer', () => {
  it('offers each distinct magnet once, only after login, with an ellipsis', async () => {
    let clip = '  magnet:?xt=urn:btih:abc  ';
    const d = {
      prefs: { clipboardWatch: true },
      torrents: { authed: false as boolean | null },
      ui: { openAddWithUrls: vi.fn() },
      toasts: { show: vi.fn(() => 1) },
      t: (k: string) => k,
      read_clipboard: async () => clip,
    };
    const check = make_clipboard_offer(d);
    await check();
    expect(d.toasts.show).not.toHaveBeenCalled();
    d.torrents.authed = true;
    await check();
    await check();
    expect(d.toasts.show).toHaveBeenCalledOnce();
    const [toast, duration] = d.toasts.show.mock.calls[0] as unknown as [any, number];
    expect(duration).toBe(8000);
    expect(toast.body).toBe('magnet:?xt=urn:btih:abc…');
    toast.action.run();
    expect(d.ui.openAddWithUrls).toHaveBeenCalledWith('magnet:?xt=urn:btih:abc');

    clip = `magnet:?xt=urn:btih:${'d'.repeat(80)}`;
    await check();
    expect(d.toasts.show).toHaveBeenCalledTimes(2);
    expect((d.toasts.show.mock.calls[1] as unknown as [any])[0].body).toBe(`${clip.slice(0, 60)}…`);

    clip = 'https://example.org/x.torrent';
    await check();
    d.prefs.clipboardWatch = false;
    clip = 'magnet:?other';
    await check();
    expect(d.toasts.show).toHaveBeenCalledTimes(2);
  });
});
