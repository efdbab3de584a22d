import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import { RSS_LOADING_REFRESH_MS, RSS_REFRESH_MS, RssViewState, type RssApi } from './rss_view.svelte';

function fake_api() {
  let tree: Record<string, unknown> = {};
  let rules: Record<string, Record<string, unknown>> = {};
  const api = {
    rssItems: vi.fn(async () => tree),
    rssRules: vi.fn(async () => rules),
    rssAddFeed: vi.fn(async (_url: string) => {}),
    rssRemoveItem: vi.fn(async (_path: string) => {}),
    rssSetRule: vi.fn(async (_name: string, _def: Record<string, unknown>) => {}),
    rssRemoveRule: vi.fn(async (_name: string) => {}),
    addUrls: vi.fn(async (_urls: string) => {}),
  } satisfies RssApi;
  return {
    api,
    setTree: (t: Record<string, unknown>) => (tree = t),
    setRules: (r: Record<string, Record<string, unknown>>) => (rules = r),
  };
}

const FEED_A = {
  uid: '1',
  url: 'http://a',
  title: 'A',
  articles: [{ id: '1', title: 'x', torrentURL: 'http://a/1.torrent' }],
};
const FEED_B = { uid: '2', url: 'http://b', title: 'B', articles: [] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('RssViewState loading', () => {
  it('loads at once, then every 15 s, and stops with the view', async () => {
    const { api, setTree } = fake_api();
    setTree({ A: FEED_A });
    const rss = new RssViewState(api);
    rss.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(rss.feeds.map((f) => f.path)).toEqual(['A']);
    expect(api.rssItems).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(RSS_REFRESH_MS);
    expect(api.rssItems).toHaveBeenCalledTimes(2);
    rss.stop();
    await vi.advanceTimersByTimeAsync(RSS_REFRESH_MS * 3);
    expect(api.rssItems).toHaveBeenCalledTimes(2);
  });

  it('comes back sooner while the engine still fetches a feed', async () => {
    const { api, setTree } = fake_api();
    setTree({ 'http://a': { ...FEED_A, title: '', isLoading: true } });
    const rss = new RssViewState(api);
    rss.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(rss.feeds[0].title).toBe('http://a');
    setTree({ A: FEED_A });
    await vi.advanceTimersByTimeAsync(RSS_LOADING_REFRESH_MS);
    expect(rss.feeds[0].title).toBe('A');
    await vi.advanceTimersByTimeAsync(RSS_LOADING_REFRESH_MS);
    expect(api.rssItems).toHaveBeenCalledTimes(2);
    rss.stop();
  });

  it('keeps the new feeds with the old rules when the rules request fails, and all when the feeds fail', async () => {
    const { api, setTree, setRules } = fake_api();
    setTree({ A: FEED_A });
    setRules({ r: { mustContain: 'x' } });
    const rss = new RssViewState(api);
    await rss.load();
    setTree({ A: FEED_A, B: FEED_B });
    api.rssRules.mockRejectedValueOnce(new Error('offline'));
    await rss.load();
    expect(rss.feeds.map((f) => f.path)).toEqual(['A', 'B']);
    expect(rss.rules).toEqual([{ name: 'r', mustContain: 'x' }]);
    api.rssItems.mockRejectedValueOnce(new ApiError(500, 'no'));
    await rss.load();
    expect(rss.feeds.map((f) => f.path)).toEqual(['A', 'B']);
    expect(api.rssRules).toHaveBeenCalledTimes(2);
  });

  it('never lets an older load that answers late replace a newer one', async () => {
    const { api, setTree } = fake_api();
    let answer_old!: (v: Record<string, unknown>) => void;
    api.rssItems.mockImplementationOnce(() => new Promise((r) => (answer_old = r)));
    const rss = new RssViewState(api);
    const old = rss.load();
    setTree({ B: FEED_B });
    await rss.load();
    answer_old({ A: FEED_A });
    await old;
    expect(rss.feeds.map((f) => f.path)).toEqual(['B']);
  });
});

describe('RssViewState actions', () => {
  it('adds a trimmed feed, clears the text and makes the feed current once the engine renames it', async () => {
    const { api, setTree } = fake_api();
    setTree({ A: FEED_A });
    const rss = new RssViewState(api);
    await rss.load();
    rss.feedUrl = '  http://b  ';
    api.rssAddFeed.mockImplementationOnce(
      async () => void setTree({ A: FEED_A, 'http://b': { ...FEED_B, title: '' } }),
    );
    await rss.addFeed();
    expect(api.rssAddFeed).toHaveBeenCalledWith('http://b');
    expect(rss.feedUrl).toBe('');
    expect(rss.adding).toBe(false);
    expect(rss.current?.path).toBe('http://b');
    setTree({ A: FEED_A, B: FEED_B });
    await rss.load();
    expect(rss.current?.path).toBe('B');
  });

  it('keeps the typed URL when the engine refuses it, and is no longer busy', async () => {
    const { api } = fake_api();
    api.rssAddFeed.mockRejectedValueOnce(new ApiError(409, 'exists'));
    const rss = new RssViewState(api);
    rss.feedUrl = 'http://a';
    await expect(rss.addFeed()).rejects.toThrow('exists');
    expect(rss.feedUrl).toBe('http://a');
    expect(rss.adding).toBe(false);
  });

  it('sends nothing for blank inputs', async () => {
    const { api } = fake_api();
    const rss = new RssViewState(api);
    for (const [url, name, text] of [
      ['  ', '', ''],
      ['', ' ', 'x'],
      ['', 'n', '  '],
    ]) {
      rss.feedUrl = url;
      rss.ruleName = name;
      rss.ruleMustContain = text;
      await rss.addFeed();
      await rss.addRule();
    }
    expect(api.rssAddFeed).not.toHaveBeenCalled();
    expect(api.rssSetRule).not.toHaveBeenCalled();
    await rss.download({ id: '1', title: 'no links' });
    expect(api.addUrls).not.toHaveBeenCalled();
  });

  it('adds a rule for the listed feeds, clears the inputs and reloads', async () => {
    const { api, setTree } = fake_api();
    setTree({ A: FEED_A, F: { B: FEED_B } });
    const rss = new RssViewState(api);
    await rss.load();
    rss.ruleName = ' Ubuntu ';
    rss.ruleMustContain = ' ubuntu ';
    await rss.addRule();
    expect(api.rssSetRule).toHaveBeenCalledWith('Ubuntu', {
      enabled: true,
      mustContain: 'ubuntu',
      affectedFeeds: ['http://a', 'http://b'],
    });
    expect([rss.ruleName, rss.ruleMustContain]).toEqual(['', '']);
    expect(api.rssRules).toHaveBeenCalledTimes(2);
  });

  it('removes a feed in a folder by its path and a rule by its name', async () => {
    const { api, setTree } = fake_api();
    setTree({ Tech: { News: { 'Feed name': FEED_B } } });
    const rss = new RssViewState(api);
    await rss.load();
    await rss.removeFeed(rss.feeds[0]);
    expect(api.rssRemoveItem).toHaveBeenCalledWith('Tech\\News\\Feed name');
    await rss.removeRule({ name: 'r', mustContain: '' });
    expect(api.rssRemoveRule).toHaveBeenCalledWith('r');
    expect(api.rssItems).toHaveBeenCalledTimes(3);
  });

  it('downloads an article by its torrent link', async () => {
    const { api } = fake_api();
    const rss = new RssViewState(api);
    await rss.download({ id: '1', torrentURL: 'http://t.torrent', link: 'http://page' });
    expect(api.addUrls).toHaveBeenCalledWith('http://t.torrent');
  });
});
