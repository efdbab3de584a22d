import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  download_result,
  RESULT_ADD_POLL_MS,
  RESULT_ADD_WAIT_MS,
  result_link_kind,
  type DownloadDeps,
} from './download';
import type { Toast } from '../../stores';

const ORIGIN = 'http://127.0.0.1:8384';

describe('result_link_kind', () => {
  it.each([
    ['magnet:?xt=urn:btih:abc', 'magnet'],
    ['MAGNET:?xt=urn:btih:abc', 'magnet'],
    ['http://127.0.0.1:8500/a.torrent', 'web'],
    ['HTTPS://example.org/page', 'web'],
    ['http://127.0.0.1:8384/api/v2/app/shutdown', 'unusable'],
    ['javascript:alert(1)', 'unusable'],
    ['  javascript:alert(1)', 'unusable'],
    ['file:///etc/passwd', 'unusable'],
    ['data:text/html,<b>x</b>', 'unusable'],
    ['ftp://example.org/a.torrent', 'unusable'],
    ['http://', 'unusable'],
    ['', 'unusable'],
    [undefined, 'unusable'],
  ])('%s is %s', (link, kind) => {
    expect(result_link_kind(link, ORIGIN)).toBe(kind);
  });
});

function deps(hashes: string[] = ['old']) {
  const d = {
    api: { addUrls: vi.fn(async (_urls: string) => {}) },
    hashes: () => hashes,
    toasts: { show: vi.fn((_toast: Omit<Toast, 'id'>) => 1) },
    t: (key: string) => key,
    open_page: vi.fn(),
    page_origin: ORIGIN,
  } satisfies DownloadDeps;
  return d;
}

const titles = (d: ReturnType<typeof deps>) => d.toasts.show.mock.calls.map((c) => [c[0].kind, c[0].title]);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('download_result', () => {
  it('adds a magnet link and reports it sent, or the failure', async () => {
    const d = deps();
    await download_result({ fileUrl: 'magnet:?xt=urn:btih:1' }, d);
    expect(d.api.addUrls).toHaveBeenCalledWith('magnet:?xt=urn:btih:1');
    d.api.addUrls.mockRejectedValueOnce(new Error('Fails.'));
    await download_result({ fileUrl: 'magnet:?xt=urn:btih:2' }, d);
    expect(titles(d)).toEqual([
      ['success', 'search.downloadStarted'],
      ['error', 'error.actionFailed'],
    ]);
    expect(d.open_page).not.toHaveBeenCalled();
  });

  it('reports a web link sent once a new torrent shows up', async () => {
    const hashes = ['old'];
    const d = deps(hashes);
    const done = download_result({ fileUrl: 'http://127.0.0.1:8500/a.torrent' }, d);
    await vi.advanceTimersByTimeAsync(RESULT_ADD_POLL_MS * 3);
    expect(d.toasts.show).not.toHaveBeenCalled();
    hashes.push('new');
    await vi.advanceTimersByTimeAsync(RESULT_ADD_POLL_MS);
    await done;
    expect(titles(d)).toEqual([['success', 'search.downloadStarted']]);
    expect(d.open_page).not.toHaveBeenCalled();
  });

  it('opens a web link that yields no torrent within 6 s as the result page, also after a refusal', async () => {
    const d = deps();
    d.api.addUrls.mockRejectedValueOnce(new Error('Fails.'));
    const done = download_result({ fileUrl: 'https://example.org/page/1' }, d);
    await vi.advanceTimersByTimeAsync(RESULT_ADD_WAIT_MS - RESULT_ADD_POLL_MS);
    expect(d.open_page).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(RESULT_ADD_POLL_MS * 2);
    await done;
    expect(d.open_page).toHaveBeenCalledWith('https://example.org/page/1');
    expect(titles(d)).toEqual([['info', 'search.openedPage']]);
  });

  it('a torrent the engine held before the add is not taken for the result when it reaches the store late', async () => {
    const hashes = ['old'];
    const d = {
      ...deps(hashes),
      api: { addUrls: vi.fn(async (_urls: string) => {}), torrentHashes: vi.fn(async () => ['old', 'earlier']) },
    };
    const done = download_result({ fileUrl: 'https://example.org/page/1' }, d);
    await vi.advanceTimersByTimeAsync(RESULT_ADD_POLL_MS);
    hashes.push('earlier');
    await vi.advanceTimersByTimeAsync(RESULT_ADD_WAIT_MS + RESULT_ADD_POLL_MS);
    await done;
    expect(titles(d)).toEqual([['info', 'search.openedPage']]);
    expect(d.open_page).toHaveBeenCalledWith('https://example.org/page/1');
  });

  it.each(['javascript:alert(document.cookie)', 'file:///etc/passwd', `${ORIGIN}/`, '', undefined])(
    'neither adds nor opens %s, and says it failed',
    async (link) => {
      const d = deps();
      await download_result({ fileUrl: link }, d);
      expect(d.api.addUrls).not.toHaveBeenCalled();
      expect(d.open_page).not.toHaveBeenCalled();
      expect(titles(d)).toEqual([['error', 'error.actionFailed']]);
    },
  );
});
