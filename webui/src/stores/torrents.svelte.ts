// The page's model of the engine: login state, torrents, categories, tags and global state, kept
// current by one polling loop over sync/maindata, plus what the list shows.
import { SvelteSet } from 'svelte/reactivity';
import { ApiError, EngineApi, type Category, type MainData, type Torrent } from '../api';
import { i18n } from '../i18n/i18n.svelte';
import { shell_open_path } from '../shell';
import { column_width, COLUMN_WIDTHS_KEY, HIDDEN_COLUMNS_KEY, load_column_widths, load_hidden_columns } from './columns';
import { remove_key, write_json } from './storage';
import { merge_categories, merge_tags, merge_torrents } from './sync_merge';
import { toast_store, type ToastStore } from './toasts.svelte';
import { build_torrent_list, count_statuses } from './torrent_list';
import { DOWNLOADING_STATES } from './torrent_states';

export const SYNC_INTERVAL_MS = 1000;
export const UNDO_DELAY_MS = 6000;
export const SPEED_HISTORY_LENGTH = 60;

export interface SpeedSample {
  dl: number;
  up: number;
}

type Api = Pick<typeof EngineApi, 'version' | 'login' | 'logout' | 'maindata' | 'getPreferences' | 'remove' | 'removeKeepalive'>;

export interface TorrentStoreDeps {
  api?: Api;
  toasts?: Pick<ToastStore, 'show'>;
  translate?: (key: string) => string;
}

export class TorrentStore {
  authed = $state<boolean | null>(null);
  torrents = $state.raw<Record<string, Torrent>>({});
  serverState = $state.raw<Record<string, unknown>>({});
  categories = $state.raw<Record<string, Category>>({});
  tags = $state.raw<string[]>([]);
  selection = new SvelteSet<string>();
  detailHash = $state<string | null>(null);
  statusFilter = $state('all');
  categoryFilter = $state<string | null>(null);
  tagFilter = $state<string | null>(null);
  search = $state('');
  sortKey = $state('added_on');
  sortAsc = $state(false);
  syncError = $state(false);
  hiddenColumns = new SvelteSet<string>(load_hidden_columns());
  columnWidths = $state<Record<string, number>>(load_column_widths());
  hiding = new SvelteSet<string>();
  speedHistory = $state.raw<SpeedSample[]>([]);
  defaultSavePath = $state('');
  supportsUploadBlock = $state(false);
  onComplete: ((torrent: Torrent) => void) | undefined = undefined;
  onAllComplete: (() => void) | undefined = undefined;

  torrentList = $derived(
    build_torrent_list(this.torrents, {
      hiding: this.hiding,
      statusFilter: this.statusFilter,
      categoryFilter: this.categoryFilter,
      tagFilter: this.tagFilter,
      search: this.search,
      sortKey: this.sortKey,
      sortAsc: this.sortAsc,
    }),
  );
  totalCount = $derived(Object.keys(this.torrents).filter((h) => !this.hiding.has(h)).length);
  statusCounts = $derived(count_statuses(this.torrents, this.hiding));

  #api: Api;
  #toasts: Pick<ToastStore, 'show'>;
  #translate: (key: string) => string;
  #rid = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #loop = 0;
  #last_states = new Map<string, string | undefined>();
  #pending_deletes = new Map<ReturnType<typeof setTimeout>, { hashes: string[]; deleteFiles: boolean }>();

  constructor(deps: TorrentStoreDeps = {}) {
    this.#api = deps.api ?? EngineApi;
    this.#toasts = deps.toasts ?? toast_store;
    this.#translate = deps.translate ?? ((key) => i18n.t(key));
  }

  // Login and sync

  async checkAuth(): Promise<void> {
    try {
      await this.#api.version();
    } catch {
      this.authed = false;
      return;
    }
    this.authed = true;
    this.startSync();
    void this.refreshSavePath();
  }

  async login(username: string, password: string): Promise<boolean> {
    const ok = await this.#api.login(username, password);
    if (ok) {
      this.authed = true;
      this.#rid = 0;
      this.startSync();
      void this.refreshSavePath();
    }
    return ok;
  }

  async logout(): Promise<void> {
    this.stopSync();
    await this.#api.logout();
    this.authed = false;
    this.torrents = {};
    this.selection.clear();
    this.#rid = 0;
    this.#last_states.clear();
  }

  /** Replaces any running loop with a new one whose first pass runs now. */
  startSync(): void {
    this.stopSync();
    void this.#pass(this.#loop);
  }

  stopSync(): void {
    this.#loop++;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  async #pass(loop: number): Promise<void> {
    try {
      const reply = await this.#api.maindata(this.#rid);
      if (loop !== this.#loop) return;
      this.applyMainData(reply);
      this.syncError = false;
    } catch (e) {
      if (loop !== this.#loop) return;
      if (e instanceof ApiError && e.status === 403) {
        this.stopSync();
        this.authed = false;
        return;
      }
      this.syncError = true;
    }
    this.#timer = setTimeout(() => void this.#pass(loop), SYNC_INTERVAL_MS);
  }

  /** Applies one sync/maindata reply. */
  applyMainData(reply: MainData): void {
    if (typeof reply !== 'object' || reply === null) throw new TypeError('malformed sync reply');
    const full = reply.full_update === true;
    const rid = Number(reply.rid);
    if (full) this.#last_states.clear();

    const torrents = merge_torrents(full ? {} : this.torrents, reply.torrents);
    const removed = Array.isArray(reply.torrents_removed) ? reply.torrents_removed : [];
    for (const hash of removed) {
      delete torrents[hash];
      this.selection.delete(hash);
      this.hiding.delete(hash);
      this.#last_states.delete(hash);
    }
    if (this.detailHash !== null && removed.includes(this.detailHash)) this.detailHash = null;
    if (full) {
      // Hashes gone while the engine was not reporting removals (a restart) must not stay hidden or
      // selected: a torrent added again under the same hash would be invisible.
      for (const hash of [...this.hiding]) if (!(hash in torrents)) this.hiding.delete(hash);
      for (const hash of [...this.selection]) if (!(hash in torrents)) this.selection.delete(hash);
    }
    this.torrents = torrents;
    this.categories = merge_categories(this.categories, reply, full);
    this.tags = merge_tags(this.tags, reply, full);
    if (reply.server_state) this.serverState = { ...this.serverState, ...reply.server_state };
    this.#rid = Number.isFinite(rid) ? rid : this.#rid;

    this.#check_completion(torrents);
    const s = this.serverState;
    const sample = { dl: Number(s.dl_info_speed) || 0, up: Number(s.up_info_speed) || 0 };
    this.speedHistory = [...this.speedHistory, sample].slice(-SPEED_HISTORY_LENGTH);
  }

  #check_completion(torrents: Record<string, Torrent>): void {
    const completed: Torrent[] = [];
    for (const t of Object.values(torrents)) {
      const before = this.#last_states.get(t.hash);
      const downloading = DOWNLOADING_STATES.has(t.state ?? '');
      if (before !== undefined && DOWNLOADING_STATES.has(before) && (t.progress ?? 0) >= 1 && !downloading) {
        completed.push(t);
      }
      this.#last_states.set(t.hash, t.state);
    }
    for (const t of completed) this.onComplete?.(t);
    if (completed.length === 0) return;
    const still = Object.values(torrents).some((t) => DOWNLOADING_STATES.has(t.state ?? ''));
    if (!still) this.onAllComplete?.();
  }

  async refreshSavePath(): Promise<void> {
    try {
      const prefs = await this.#api.getPreferences();
      this.defaultSavePath = typeof prefs.save_path === 'string' ? prefs.save_path : '';
      this.supportsUploadBlock = 'upload_disabled_mode' in prefs;
    } catch {
      // Unknown until the next try.
    }
  }

  async openDownloadFolder(): Promise<void> {
    if (!this.defaultSavePath) await this.refreshSavePath();
    if (this.defaultSavePath) shell_open_path(this.defaultSavePath);
  }

  // Filters, sort and columns

  clearFilters(): void {
    this.statusFilter = 'all';
    this.categoryFilter = null;
    this.tagFilter = null;
    this.search = '';
  }

  setSort(key: string): void {
    if (key === this.sortKey) {
      this.sortAsc = !this.sortAsc;
    } else {
      this.sortKey = key;
      this.sortAsc = key === 'name';
    }
  }

  toggleColumn(key: string): void {
    if (this.hiddenColumns.has(key)) this.hiddenColumns.delete(key);
    else this.hiddenColumns.add(key);
    write_json(HIDDEN_COLUMNS_KEY, [...this.hiddenColumns]);
  }

  setColumnWidth(key: string, width: number): void {
    this.columnWidths[key] = column_width(width);
    write_json(COLUMN_WIDTHS_KEY, this.columnWidths);
  }

  resetColumnWidth(key: string): void {
    delete this.columnWidths[key];
    write_json(COLUMN_WIDTHS_KEY, this.columnWidths);
  }

  resetColumnWidths(): void {
    this.columnWidths = {};
    remove_key(COLUMN_WIDTHS_KEY);
  }

  // Selection

  toggleSelect(hash: string, additive = false): void {
    if (!additive) {
      this.selection.clear();
      this.selection.add(hash);
    } else if (this.selection.has(hash)) {
      this.selection.delete(hash);
    } else {
      this.selection.add(hash);
    }
  }

  selectRange(hashes: readonly string[]): void {
    for (const h of hashes) this.selection.add(h);
  }

  clearSelection(): void {
    this.selection.clear();
  }

  selectAll(): void {
    this.selection.clear();
    for (const t of this.torrentList) this.selection.add(t.hash);
  }

  // Deletes

  /** Hides the rows now and deletes them after `delay` unless the returned undo runs first. */
  deleteWithUndo(hashes: string[], deleteFiles: boolean, delay = UNDO_DELAY_MS): () => void {
    for (const h of hashes) this.hiding.add(h);
    this.selection.clear();
    const timer = setTimeout(() => {
      this.#pending_deletes.delete(timer);
      this.#api.remove(hashes, deleteFiles).catch(() => {
        for (const h of hashes) this.hiding.delete(h);
        this.#toasts.show({ kind: 'error', title: this.#translate('error.actionFailed') });
      });
    }, delay);
    this.#pending_deletes.set(timer, { hashes, deleteFiles });
    return () => {
      if (!this.#pending_deletes.delete(timer)) return;
      clearTimeout(timer);
      for (const h of hashes) this.hiding.delete(h);
    };
  }

  /** Sends every delete still waiting for its undo window, so it survives the page's unloading. */
  flushPendingDeletes(): void {
    for (const [timer, { hashes, deleteFiles }] of this.#pending_deletes) {
      clearTimeout(timer);
      this.#api.removeKeepalive(hashes, deleteFiles);
    }
    this.#pending_deletes.clear();
  }
}

export const torrent_store = new TorrentStore();
