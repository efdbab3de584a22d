// The state of the RSS view while it shows: the engine's feeds and rules, reloaded every 15 s, and
// the user's edits. Dropped when the view goes away.
import type { EngineApiType } from '../../api';
import {
  article_link,
  choice_of,
  current_feed,
  flatten_feeds,
  rule_definition,
  summarize_rules,
  type FeedChoice,
  type RssArticle,
  type RssFeed,
  type RssRuleSummary,
} from './rss_model';

export const RSS_REFRESH_MS = 15000;
/** While the engine is still fetching a feed, the next load comes sooner. */
export const RSS_LOADING_REFRESH_MS = 1000;

export type RssApi = Pick<
  EngineApiType,
  'rssItems' | 'rssRules' | 'rssAddFeed' | 'rssRemoveItem' | 'rssSetRule' | 'rssRemoveRule' | 'addUrls'
>;

export class RssViewState {
  feeds = $state.raw<RssFeed[]>([]);
  rules = $state.raw<RssRuleSummary[]>([]);
  choice = $state<FeedChoice | null>(null);
  rulesOpen = $state(false);
  feedUrl = $state('');
  ruleName = $state('');
  ruleMustContain = $state('');
  adding = $state(false);

  current = $derived(current_feed(this.feeds, this.choice));

  #api: RssApi;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #stopped = false;
  #started = 0;
  #applied = 0;

  constructor(api: RssApi) {
    this.#api = api;
  }

  /** Loads now and then periodically, until `stop`. */
  start(): void {
    this.#stopped = false;
    void this.load();
  }

  stop(): void {
    this.#stopped = true;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  /** The next load comes a period after the last one, sooner while the engine still fetches a feed. */
  #schedule(): void {
    if (this.#stopped) return;
    if (this.#timer !== null) clearTimeout(this.#timer);
    const soon = this.feeds.some((f) => f.loading);
    this.#timer = setTimeout(() => void this.load(), soon ? RSS_LOADING_REFRESH_MS : RSS_REFRESH_MS);
  }

  /** Reloads feeds, then rules. Failures are silent and keep what was shown. */
  async load(): Promise<void> {
    const id = ++this.#started;
    try {
      const tree = await this.#api.rssItems();
      // A load that started earlier but answered later never overwrites a newer one.
      if (id < this.#applied || this.#stopped) return;
      this.#applied = id;
      this.feeds = flatten_feeds(tree);
      const rules = await this.#api.rssRules();
      if (id < this.#applied || this.#stopped) return;
      this.rules = summarize_rules(rules);
    } catch {
      // Keep the last contents.
    } finally {
      if (id === this.#started) this.#schedule();
    }
  }

  select(feed: RssFeed): void {
    this.choice = choice_of(feed);
  }

  async addFeed(): Promise<void> {
    const url = this.feedUrl.trim();
    if (!url) return;
    this.adding = true;
    try {
      await this.#api.rssAddFeed(url);
      this.feedUrl = '';
      this.choice = { path: url, url };
      await this.load();
    } finally {
      this.adding = false;
    }
  }

  async addRule(): Promise<void> {
    const name = this.ruleName.trim();
    const mustContain = this.ruleMustContain.trim();
    if (!name || !mustContain) return;
    await this.#api.rssSetRule(name, { ...rule_definition(mustContain, this.feeds) });
    this.ruleName = '';
    this.ruleMustContain = '';
    await this.load();
  }

  async removeFeed(feed: RssFeed): Promise<void> {
    await this.#api.rssRemoveItem(feed.path);
    await this.load();
  }

  async removeRule(rule: RssRuleSummary): Promise<void> {
    await this.#api.rssRemoveRule(rule.name);
    await this.load();
  }

  async download(article: RssArticle): Promise<void> {
    const link = article_link(article);
    if (link) await this.#api.addUrls(link);
  }
}
