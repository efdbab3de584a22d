// Every engine call of the page. Nothing else builds engine URLs or calls the network.
import {
  ApiError,
  api_get,
  api_post,
  api_post_keepalive,
  api_post_multipart,
  done,
  json,
  text,
  type Params,
  type Reply,
} from './request';
import type { AddOptions, MainData, QueueOperation } from './types';

type Hashes = readonly string[];
const bar = (list: readonly (string | number)[]) => list.join('|');
const lines = (list: readonly string[]) => list.join('\n');
const commas = (list: readonly string[]) => list.join(',');

/** Runs `endpoint`, or `legacy` once when the engine does not know `endpoint` (404 or 405). */
async function post_with_fallback(endpoint: string, legacy: string, params: Params): Promise<void> {
  try {
    await api_post(endpoint, params);
  } catch (e) {
    if (!(e instanceof ApiError) || (e.status !== 404 && e.status !== 405)) throw e;
    await api_post(legacy, params);
  }
}

/** The engine answers an add that added nothing with 200 and "Fails."; that is a refusal. */
async function checked_add(reply: Promise<Reply>): Promise<void> {
  const res = await reply;
  const body = res.text().trim();
  if (body === 'Fails.') throw new ApiError(res.status, body);
}

const options_params = (options?: AddOptions): Params => ({ ...(options ?? {}) }) as Params;

// The first full sync, started as the page's script begins to run and taken once.
let first_sync: Promise<MainData> | null = null;

export const EngineApi = {
  ApiError,

  // Login and application
  async login(username: string, password: string): Promise<boolean> {
    return (await text(api_post('auth/login', { username, password }))).startsWith('Ok');
  },
  async logout(): Promise<void> {
    try {
      await api_post('auth/logout');
    } catch {
      // Logging out locally is all that matters.
    }
  },
  version: () => text(api_get('app/version')),
  /** The engine's Web API version ("2.8.19"), which tells what its calls take. */
  webapiVersion: () => text(api_get('app/webapiVersion')),
  getPreferences: () => json<Record<string, unknown>>(api_get('app/preferences')),
  setPreferences: (prefs: Record<string, unknown>) =>
    done(api_post('app/setPreferences', { json: JSON.stringify(prefs) })),
  async networkInterfaces(): Promise<unknown[]> {
    try {
      const list = await json<unknown>(api_get('app/networkInterfaceList'));
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  },
  toggleAltSpeedLimits: () => done(api_post('transfer/toggleSpeedLimitsMode')),

  // Synchronisation
  maindata: (rid: number) => json<MainData>(api_get('sync/maindata', { rid })),
  /**
   * Starts the first full sync. The page's first module calls it, so that the engine's longest reply
   * overlaps evaluating and mounting the rest of the page.
   */
  startFirstSync(): void {
    first_sync = json<MainData>(api_get('sync/maindata', { rid: 0 }));
    // Its failure is for whoever takes it.
    first_sync.catch(() => {});
  },
  /** The reply of the full sync startFirstSync started, once; null afterwards and when none was started. */
  firstMaindata(): Promise<MainData> | null {
    const started = first_sync;
    first_sync = null;
    return started;
  },
  peers: (hash: string, rid: number) => json<Record<string, unknown>>(api_get('sync/torrentPeers', { hash, rid })),

  // Torrent actions
  start: (hashes: Hashes) => post_with_fallback('torrents/start', 'torrents/resume', { hashes: bar(hashes) }),
  stop: (hashes: Hashes) => post_with_fallback('torrents/stop', 'torrents/pause', { hashes: bar(hashes) }),
  remove: (hashes: Hashes, deleteFiles: boolean) =>
    done(api_post('torrents/delete', { hashes: bar(hashes), deleteFiles })),
  removeKeepalive(hashes: Hashes, deleteFiles: boolean): void {
    api_post_keepalive('torrents/delete', { hashes: bar(hashes), deleteFiles });
  },
  renameTorrent: (hash: string, name: string) => done(api_post('torrents/rename', { hash, name })),
  setLocation: (hashes: Hashes, location: string) =>
    done(api_post('torrents/setLocation', { hashes: bar(hashes), location })),
  setForceStart: (hashes: Hashes, value: boolean) =>
    done(api_post('torrents/setForceStart', { hashes: bar(hashes), value })),
  toggleSequentialDownload: (hashes: Hashes) =>
    done(api_post('torrents/toggleSequentialDownload', { hashes: bar(hashes) })),
  recheck: (hashes: Hashes) => done(api_post('torrents/recheck', { hashes: bar(hashes) })),
  reannounce: (hashes: Hashes) => done(api_post('torrents/reannounce', { hashes: bar(hashes) })),
  queueMove: (hashes: Hashes, operation: QueueOperation) =>
    done(api_post(`torrents/${operation}`, { hashes: bar(hashes) })),
  torrentDownloadLimit: (hashes: Hashes) =>
    json<Record<string, number>>(api_post('torrents/downloadLimit', { hashes: bar(hashes) })),
  torrentUploadLimit: (hashes: Hashes) =>
    json<Record<string, number>>(api_post('torrents/uploadLimit', { hashes: bar(hashes) })),
  setTorrentDownloadLimit: (hashes: Hashes, limit: number) =>
    done(api_post('torrents/setDownloadLimit', { hashes: bar(hashes), limit })),
  setTorrentUploadLimit: (hashes: Hashes, limit: number) =>
    done(api_post('torrents/setUploadLimit', { hashes: bar(hashes), limit })),
  setUploadDisabled: (hashes: Hashes, value: boolean) =>
    done(api_post('torrents/setUploadDisabled', { hashes: bar(hashes), value })),

  // Torrent details
  /** The hashes of every torrent the engine holds now, or of those it lists under one of `ids`. */
  async torrentHashes(ids?: Hashes): Promise<string[]> {
    // The engine reads no ids at all as every torrent.
    if (ids?.length === 0) return [];
    const list = await json<unknown>(api_get('torrents/info', ids ? { hashes: bar(ids) } : undefined));
    return Array.isArray(list) ? list.map((t) => String((t as { hash?: unknown })?.hash ?? '')).filter(Boolean) : [];
  },
  properties: (hash: string) => json<Record<string, unknown>>(api_get('torrents/properties', { hash })),
  files: (hash: string) => json<Record<string, unknown>[]>(api_get('torrents/files', { hash })),
  setFilePriority: (hash: string, indices: readonly number[], priority: number) =>
    done(api_post('torrents/filePrio', { hash, id: bar(indices), priority })),
  trackers: (hash: string) => json<Record<string, unknown>[]>(api_get('torrents/trackers', { hash })),
  addTrackers: (hash: string, urls: readonly string[]) =>
    done(api_post('torrents/addTrackers', { hash, urls: lines(urls) })),
  removeTrackers: (hash: string, urls: readonly string[]) =>
    done(api_post('torrents/removeTrackers', { hash, urls: bar(urls) })),

  // Categories and tags
  createCategory: (name: string, savePath: string) =>
    done(api_post('torrents/createCategory', { category: name, savePath })),
  editCategory: (name: string, savePath: string) =>
    done(api_post('torrents/editCategory', { category: name, savePath })),
  removeCategories: (names: readonly string[]) =>
    done(api_post('torrents/removeCategories', { categories: lines(names) })),
  setCategory: (hashes: Hashes, category: string) =>
    done(api_post('torrents/setCategory', { hashes: bar(hashes), category })),
  createTags: (tags: readonly string[]) => done(api_post('torrents/createTags', { tags: commas(tags) })),
  deleteTags: (tags: readonly string[]) => done(api_post('torrents/deleteTags', { tags: commas(tags) })),
  addTags: (hashes: Hashes, tags: readonly string[]) =>
    done(api_post('torrents/addTags', { hashes: bar(hashes), tags: commas(tags) })),
  removeTags: (hashes: Hashes, tags: readonly string[]) =>
    done(api_post('torrents/removeTags', { hashes: bar(hashes), tags: commas(tags) })),

  // Adding torrents
  addUrls: (urls: string, options?: AddOptions) =>
    checked_add(api_post('torrents/add', { urls, ...options_params(options) })),
  addFiles(files: readonly File[], options?: AddOptions): Promise<void> {
    const body = new FormData();
    for (const f of files) body.append('torrents', f, f.name);
    for (const [k, v] of Object.entries(options ?? {})) body.append(k, String(v));
    return checked_add(api_post_multipart('torrents/add', body));
  },

  // RSS
  rssItems: () => json<Record<string, unknown>>(api_get('rss/items', { withData: 'true' })),
  rssAddFeed: (url: string) => done(api_post('rss/addFeed', { url, path: '' })),
  rssRemoveItem: (path: string) => done(api_post('rss/removeItem', { path })),
  rssRefresh: (path: string) => done(api_post('rss/refreshItem', { itemPath: path })),
  rssRules: () => json<Record<string, Record<string, unknown>>>(api_get('rss/rules')),
  rssSetRule: (name: string, definition: Record<string, unknown>) =>
    done(api_post('rss/setRule', { ruleName: name, ruleDef: JSON.stringify(definition) })),
  rssRemoveRule: (name: string) => done(api_post('rss/removeRule', { ruleName: name })),

  // Search
  async searchStart(pattern: string): Promise<number> {
    const reply = await json<{ id: number }>(
      api_post('search/start', { pattern, plugins: 'enabled', category: 'all' }),
    );
    return reply.id;
  },
  searchResults: (id: number) => json<Record<string, unknown>>(api_get('search/results', { id, limit: '100' })),
  async searchStop(id: number): Promise<void> {
    try {
      await api_post('search/stop', { id });
    } catch {
      // A search that already ended is fine.
    }
  },
  /** The engine's plugin list as sent; callers keep only well-formed entries. */
  searchPlugins: () => json<unknown>(api_get('search/plugins')),
  installPlugins: async (sources: readonly string[]) => {
    if (sources.length) await api_post('search/installPlugin', { sources: bar(sources) });
  },
  uninstallPlugins: async (names: readonly string[]) => {
    if (names.length) await api_post('search/uninstallPlugin', { names: bar(names) });
  },
  enableAllPlugins: async (names: readonly string[]) => {
    if (names.length) await api_post('search/enablePlugin', { names: bar(names), enable: 'true' });
  },

  // Torrent creation
  createTorrent: (fields: Params) => done(api_post('torrentcreator/addTask', fields)),
};

export type EngineApiType = typeof EngineApi;
