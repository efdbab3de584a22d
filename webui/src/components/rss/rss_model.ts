// The RSS view's copy of the engine's RSS tree and rules, and the requests it builds from them.

export interface RssArticle {
  id?: string | number;
  title?: string;
  date?: string;
  isRead?: boolean;
  torrentURL?: string;
  link?: string;
  [field: string]: unknown;
}

export interface RssFeed {
  /** Folder names and the feed's name joined by backslashes. */
  path: string;
  title: string;
  url: string;
  articles: RssArticle[];
  /** The engine is fetching the feed now. */
  loading: boolean;
  /** The engine's last fetch failed: no feed at that address, or none that it could read. */
  error: boolean;
}

export interface RssRuleSummary {
  name: string;
  mustContain: string;
}

export interface RssRuleDefinition {
  enabled: true;
  mustContain: string;
  affectedFeeds: string[];
}

const is_object = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const as_text = (v: unknown) => (v == null ? '' : String(v));

/** The feeds of the engine's RSS tree, depth first in the tree's key order. */
export function flatten_feeds(tree: unknown, parent = ''): RssFeed[] {
  const feeds: RssFeed[] = [];
  if (!is_object(tree)) return feeds;
  for (const [key, value] of Object.entries(tree)) {
    if (!is_object(value)) continue;
    const path = parent === '' ? key : `${parent}\\${key}`;
    if (!('uid' in value)) {
      feeds.push(...flatten_feeds(value, path));
      continue;
    }
    const url = value.url === undefined ? '' : as_text(value.url);
    // The engine sends an empty title until the feed first loads, and for good when it never does.
    const title = value.title === undefined ? key : as_text(value.title);
    feeds.push({
      path,
      title: title || url || key,
      url,
      articles: Array.isArray(value.articles) ? (value.articles as RssArticle[]) : [],
      loading: value.isLoading === true,
      error: value.hasError === true,
    });
  }
  return feeds;
}

export function summarize_rules(rules: unknown): RssRuleSummary[] {
  if (!is_object(rules)) return [];
  return Object.entries(rules).map(([name, def]) => ({
    name,
    mustContain: is_object(def) && def.mustContain !== undefined ? as_text(def.mustContain) : '',
  }));
}

/** A new rule: on, matching the text, for every listed feed that has a URL. */
export function rule_definition(mustContain: string, feeds: readonly RssFeed[]): RssRuleDefinition {
  return {
    enabled: true,
    mustContain: mustContain.trim(),
    affectedFeeds: feeds.map((f) => f.url).filter((u) => u !== ''),
  };
}

/** What Download adds for an article: its torrent link, else its page link, else nothing. */
export function article_link(article: RssArticle): string | null {
  for (const v of [article.torrentURL, article.link]) if (typeof v === 'string' && v !== '') return v;
  return null;
}

/**
 * The feed the user chose, kept by its URL: the engine renames a feed from its URL to its title after
 * the first load, which changes its path. A feed without a URL is kept by its path.
 */
export interface FeedChoice {
  path: string;
  url: string;
}

export function choice_of(feed: RssFeed): FeedChoice {
  return { path: feed.path, url: feed.url };
}

export function current_feed(feeds: readonly RssFeed[], choice: FeedChoice | null): RssFeed | null {
  if (choice) {
    const found = (choice.url && feeds.find((f) => f.url === choice.url)) || feeds.find((f) => f.path === choice.path);
    if (found) return found;
  }
  return feeds[0] ?? null;
}
