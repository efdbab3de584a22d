import { describe, expect, it, vi } from 'vitest';
import { handle_torrent_complete, type CompletionDeps } from './completion';

function deps(prefs: CompletionDeps['prefs']) {
  const undo = vi.fn();
  return {
    undo,
    d: {
      prefs,
      torrents: { deleteWithUndo: vi.fn(() => undo) },
      toasts: { show: vi.fn(() => 1) },
      t: (k: string) => k,
      chime: vi.fn(),
      notify: vi.fn(async () => {}),
    },
  };
}

const torrent = { hash: 'h1', name: 'Film' };

describe('handle_torrent_complete', () => {
  it('"files" without notifications removes with files and says nothing', () => {
    const { d } = deps({ completeSound: false, autoRemoveOnComplete: 'files', notifyComplete: false });
    handle_torrent_complete(torrent, d);
    expect(d.torrents.deleteWithUndo).toHaveBeenCalledWith(['h1'], true, 6000);
    expect(d.toasts.show).not.toHaveBeenCalled();
    expect(d.notify).not.toHaveBeenCalled();
  });

  it('"list" with notifications offers Undo for the undo window', () => {
    const { d, undo } = deps({ completeSound: true, autoRemoveOnComplete: 'list', notifyComplete: true });
    handle_torrent_complete(torrent, d);
    expect(d.chime).toHaveBeenCalledOnce();
    expect(d.torrents.deleteWithUndo).toHaveBeenCalledWith(['h1'], false, 6000);
    expect(d.notify).toHaveBeenCalledWith('toast.completeTitle', 'Film');
    const [toast, duration] = d.toasts.show.mock.calls[0] as unknown as [any, number];
    expect(duration).toBe(6000);
    expect(toast).toMatchObject({ kind: 'success', title: 'toast.completeCleared', body: 'Film' });
    toast.action.run();
    expect(undo).toHaveBeenCalledOnce();
  });

  it('without removal only notifies, with the default duration', () => {
    const { d } = deps({ completeSound: false, autoRemoveOnComplete: 'off', notifyComplete: true });
    handle_torrent_complete(torrent, d);
    expect(d.torrents.deleteWithUndo).not.toHaveBeenCalled();
    expect(d.toasts.show).toHaveBeenCalledWith({ kind: 'success', title: 'toast.completeTitle', body: 'Film' });
  });
});
