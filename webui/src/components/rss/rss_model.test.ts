import { describe, expect, it } from 'vitest';
import { article_link, current_feed, flatten_feeds, rule_definition, summarize_rules, type RssFeed } from './rss_model';

// The shape rss/items?withData=true has on the engine (4.5.2): folders are plain objects, feeds carry a uid.
const TREE = {
  'Plain feed': {
    uid: '{1}',
    url: 'http://a/feed',
    title: 'Feed A',
    articles: [{ id: 'x', title: 'one' }],
    isLoading: false,
  },
  Tech: {
    News: {
      'Feed name': { uid: '{2}', url: 'http://b/feed', title: 'B', articles: [] },
    },
    'No title': { uid: '{3}', url: 'http://c/feed' },
  },
  'http://d/feed': { uid: '{4}', url: 'http://d/feed', title: '', isLoading: true },
  // An address that is no feed: the engine says only that its fetch failed.
  'http://e/page': { uid: '{5}', url: 'http://e/page', title: '', articles: [], hasError: true, isLoading: false },
  stray: 5,
  list: [1, 2],
};

describe('flatten_feeds', () => {
  it('walks the tree depth first and joins folder names with backslashes', () => {
    const feeds = flatten_feeds(TREE);
    expect(feeds.map((f) => [f.path, f.title, f.url, f.articles.length, f.loading, f.error])).toEqual([
      ['Plain feed', 'Feed A', 'http://a/feed', 1, false, false],
      ['Tech\\News\\Feed name', 'B', 'http://b/feed', 0, false, false],
      // Missing title: the feed's own name; missing articles: none.
      ['Tech\\No title', 'No title', 'http://c/feed', 0, false, false],
      // Empty title (not fetched yet, or never): its URL.
      ['http://d/feed', 'http://d/feed', 'http://d/feed', 0, true, false],
      ['http://e/page', 'http://e/page', 'http://e/page', 0, false, true],
    ]);
  });

  it.each([null, 'text', 3, [], {}])('reads %j as no feeds', (tree) => {
    expect(flatten_feeds(tree)).toEqual([]);
  });

  it('keeps a title that looks like markup as text', () => {
    const [feed] = flatten_feeds({ f: { uid: 'u', title: '<b>bold</b>', url: '' } });
    expect(feed.title).toBe('<b>bold</b>');
  });

  it('falls back to the name when both title and URL are empty', () => {
    expect(flatten_feeds({ Name: { uid: 'u', title: '', url: '' } })[0].title).toBe('Name');
  });
});

describe('summarize_rules', () => {
  it('lists rules in key order with their must-contain text', () => {
    expect(summarize_rules({ b: { mustContain: 'x264', enabled: true }, a: {}, c: null })).toEqual([
      { name: 'b', mustContain: 'x264' },
      { name: 'a', mustContain: '' },
      { name: 'c', mustContain: '' },
    ]);
  });
});

const feed = (path: string, url: string): RssFeed => ({
  path,
  url,
  title: path,
  articles: [],
  loading: false,
  error: false,
});

describe('rule_definition', () => {
  it('names every listed feed that has a URL, in list order', () => {
    expect(rule_definition('  ubuntu ', [feed('a', 'http://a'), feed('b', ''), feed('c', 'http://c')])).toEqual({
      enabled: true,
      mustContain: 'ubuntu',
      affectedFeeds: ['http://a', 'http://c'],
    });
  });

  it('has no feeds when none has a URL', () => {
    expect(rule_definition('x', [feed('b', '')]).affectedFeeds).toEqual([]);
  });
});

describe('article_link', () => {
  it.each([
    [{ torrentURL: 'http://t/1.torrent', link: 'http://page' }, 'http://t/1.torrent'],
    [{ torrentURL: 'magnet:?xt=urn:btih:abc' }, 'magnet:?xt=urn:btih:abc'],
    [{ torrentURL: '', link: 'http://page' }, 'http://page'],
    [{ link: 'http://page' }, 'http://page'],
    [{}, null],
    [{ torrentURL: '', link: '' }, null],
  ])('%j gives %j', (article, link) => {
    expect(article_link(article)).toBe(link);
  });
});

describe('current_feed', () => {
  const feeds = [feed('A', 'http://a'), feed('Folder\\B', 'http://b'), feed('C', '')];

  it('is the chosen feed, else the first, else none', () => {
    expect(current_feed(feeds, { path: 'Folder\\B', url: 'http://b' })?.path).toBe('Folder\\B');
    expect(current_feed(feeds, { path: 'C', url: '' })?.path).toBe('C');
    expect(current_feed(feeds, { path: 'gone', url: 'http://gone' })?.path).toBe('A');
    expect(current_feed(feeds, null)?.path).toBe('A');
    expect(current_feed([], { path: 'A', url: 'http://a' })).toBeNull();
  });

  it('follows a feed renamed from its URL to its title', () => {
    const renamed = [feed('A', 'http://a'), feed('Real title', 'http://new')];
    expect(current_feed(renamed, { path: 'http://new', url: 'http://new' })?.path).toBe('Real title');
  });
});
