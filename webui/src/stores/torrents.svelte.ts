// The page's model of the engine: login state, torrents, categories, tags and global state, kept
// current by one polling loop over sync/maindata, with undoable deletes and the speed history.
// What the list shows (filters, sort, selection, columns) comes from ListView.
import type { StringKey } from '../i18n';
import { ApiError, ENGINE_REPLY_TIMEOUT_MS, EngineApi, type Category, type MainData, type Torrent } from '../api';
import { i18n } from '../i18n/i18n.svelte';
import { host } from '../shell';
import { ListView } from './list_view.svelte';
import { PendingDeletes, UNDO_DELAY_MS } from './pending_deletes';
import { SyncLoop, type PassResult } from './sync_loop';
import {
  any_downloading,
  append_speed_sample,
  find_completed,
  merge_categories,
  merge_server_state,
  merge_tags,
  merge_torrents,
  type SpeedSample,
  type TorrentChanges,
} from './sync_merge';
import { toast_store, type ToastStore } from './toasts.svelte';
import {
  build_torrent_list,
  count_completed,
  list_depends_on,
  STATUS_FIELDS,
  StatusTally,
  type RecordChanges,
} from './torrent_list';

export const SYNC_INTERVAL_MS = 1000;
export { UNDO_DELAY_MS } from './pending_deletes';

/**
 * How long quitting waits for the engine to take the deletes still in their undo window: as long as
 * the engine may take to answer, since a delete it has not taken when it ends is lost.
 */
export const QUIT_DELETE_WAIT_MS = ENGINE_REPLY_TIMEOUT_MS;
export { SPEED_HISTORY_LENGTH, type SpeedSample } from './sync_merge';

type Api = Pick<
  typeof EngineApi,
  'login' | 'logout' | 'maindata' | 'firstMaindata' | 'getPreferences' | 'remove' | 'removeKeepalive'
>;

export interface TorrentStoreDeps {
  api?: Api;
  toasts?: Pick<ToastStore, 'show'>;
  translate?: (key: StringKey) => string;
}

export class TorrentStore extends ListView {
  authed = $state<boolean | null>(null);
  serverState = $state.raw<Record<string, unknown>>({});
  categories = $state.raw<Record<string, Category>>({});
  tags = $state.raw<string[]>([]);
  syncError = $state(false);
  speedHistory = $state.raw<SpeedSample[]>([]);
  defaultSavePath = $state('');
  supportsUploadBlock = $state(false);
  onComplete: ((torrent: Torrent) => void) | undefined = undefined;
  onAllComplete: (() => void) | undefined = undefined;

  // The torrents by hash. A pass changes the map and its records in place and tells its readers
  // through versions: `#records` for any changed record, `#members` for torrents that came or went,
  // `#order` for a change that can move or filter rows, `#statuses` for one that can change the
  // status counts, `#labels` for a change of categories or tags. A reply that changes nothing bumps
  // none of them, so nothing is recomputed.
  #torrents: Record<string, Torrent> = {};
  #records = $state(0);
  #members = $state(0);
  #order = $state(0);
  #statuses = $state(0);
  #labels = $state(0);

  /**
   * What the passes changed in the records, for readers that show their fields: a record keeps its
   * object when its fields change, so its readers cannot tell a change by identity.
   */
  recordChanges = $state.raw<RecordChanges>({ serial: 0, hashes: null, fields: null });

  get torrents(): Record<string, Torrent> {
    void this.#records;
    return this.#torrents;
  }

  /** The torrents by hash, for readers of categories and tags only: unchanged by other fields. */
  get labelledTorrents(): Record<string, Torrent> {
    void this.#labels;
    return this.#torrents;
  }

  set torrents(value: Record<string, Torrent>) {
    this.#torrents = value;
    this.#tally.reset();
    this.#records++;
    this.#members++;
    this.#order++;
    this.#statuses++;
    this.#labels++;
    this.recordChanges = { serial: this.recordChanges.serial + 1, hashes: null, fields: null };
  }

  /**
   * The filtered and sorted list, built again only when the order or the members can have changed:
   * a pass that changes only fields nothing sorts or filters by keeps the same list, whose records
   * then hold the new values (`recordChanges` says which).
   */
  torrentList = $derived.by(() => {
    void this.#order;
    return build_torrent_list(this.#torrents, {
      hiding: this.hiding,
      statusFilter: this.statusFilter,
      categoryFilter: this.categoryFilter,
      tagFilter: this.tagFilter,
      search: this.search,
      sortKey: this.sortKey,
      sortAsc: this.sortAsc,
    });
  });
  /** How many torrents of `torrentList` are completed (progress at least 1). */
  completedInList = $derived.by(() => {
    void this.#statuses;
    return count_completed(this.torrentList);
  });
  totalCount = $derived.by(() => {
    void this.#members;
    let n = 0;
    for (const hash in this.#torrents) if (!this.hiding.has(hash)) n++;
    return n;
  });
  #tally = new StatusTally();
  statusCounts = $derived.by(() => {
    void this.#statuses;
    return this.#tally.read(this.#torrents, this.hiding);
  });

  #api: Api;
  #toasts: Pick<ToastStore, 'show'>;
  #translate: (key: StringKey) => string;
  #rid = 0;
  #loop = new SyncLoop((current) => this.#pass(current), SYNC_INTERVAL_MS);
  #last_states = new Map<string, string | undefined>();
  #pending_deletes = new PendingDeletes();

  constructor(deps: TorrentStoreDeps = {}) {
    super();
    this.#api = deps.api ?? EngineApi;
    this.#toasts = deps.toasts ?? toast_store;
    this.#translate = deps.translate ?? ((key) => i18n.t(key));
  }

  // Login and sync

  /**
   * Asks for a full sync: a reply signs the page in and is the loop's first pass, any failure asks
   * for a login. The page's first check takes the request started as the page's script began to run.
   */
  async checkAuth(): Promise<void> {
    let reply: MainData;
    try {
      reply = await (this.#api.firstMaindata() ?? this.#api.maindata(0));
    } catch {
      this.authed = false;
      return;
    }
    this.stopSync();
    this.#rid = 0;
    // Any reply signs in; one that does not apply is a sync failure, as in every later pass.
    this.#take(reply);
    this.authed = true;
    this.#loop.start(SYNC_INTERVAL_MS);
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
    this.#loop.start();
  }

  stopSync(): void {
    this.#loop.stop();
  }

  async #pass(current: () => boolean): Promise<PassResult> {
    let reply: MainData;
    try {
      reply = await this.#api.maindata(this.#rid);
    } catch (e) {
      if (!current()) return 'stop';
      if (e instanceof ApiError && e.status === 403) {
        this.authed = false;
        return 'stop';
      }
      this.syncError = true;
      return 'again';
    }
    if (current()) this.#take(reply);
    return 'again';
  }

  /** Applies a reply of the loop; a malformed one marks a sync failure until a reply applies. */
  #take(reply: MainData): void {
    try {
      this.applyMainData(reply);
      this.syncError = false;
    } catch {
      this.syncError = true;
    }
  }

  /** Applies one sync/maindata reply. */
  applyMainData(reply: MainData): void {
    if (typeof reply !== 'object' || reply === null) throw new TypeError('malformed sync reply');
    const full = reply.full_update === true;
    const rid = Number(reply.rid);
    if (full) this.#last_states.clear();

    const torrents = full ? {} : this.#torrents;
    const changes = merge_torrents(torrents, reply.torrents);
    const removed = Array.isArray(reply.torrents_removed) ? reply.torrents_removed : [];
    for (const hash of removed) {
      if (hash in torrents) changes.members = true;
      delete torrents[hash];
      this.selection.delete(hash);
      this.hiding.delete(hash);
      this.#last_states.delete(hash);
    }
    if (full) {
      // Hashes gone while the engine was not reporting removals (a restart) must not stay hidden,
      // selected or in the detail panel: a torrent added again under the same hash would be invisible.
      for (const hash of [...this.hiding]) if (!(hash in torrents)) this.hiding.delete(hash);
      for (const hash of [...this.selection]) if (!(hash in torrents)) this.selection.delete(hash);
    }
    const detail = this.detailHash;
    if (detail !== null && (removed.includes(detail) || (full && !(detail in torrents)))) this.detailHash = null;
    if (full) this.torrents = torrents;
    else this.#announce(changes);
    this.categories = merge_categories(this.categories, reply, full);
    this.tags = merge_tags(this.tags, reply, full);
    if (reply.server_state) this.serverState = merge_server_state(this.serverState, reply.server_state);
    this.#rid = Number.isFinite(rid) ? rid : this.#rid;

    // Only a new torrent or a change of state or progress can finish a download.
    const maybe_done = changes.members || changes.fields.has('state') || changes.fields.has('progress');
    const completed = maybe_done ? find_completed(this.#last_states, torrents, changes.changed) : [];
    for (const t of completed) this.onComplete?.(t);
    if (completed.length > 0 && !any_downloading(torrents)) this.onAllComplete?.();
    this.speedHistory = append_speed_sample(this.speedHistory, this.serverState);
  }

  // Bumps the versions whose readers this pass's changes concern.
  #announce(changes: TorrentChanges): void {
    if (changes.changed.length === 0 && !changes.members) return;
    this.recordChanges = { serial: this.recordChanges.serial + 1, hashes: changes.changed, fields: changes.fields };
    this.#records++;
    if (changes.members) {
      this.#tally.reset();
      this.#members++;
      this.#order++;
      this.#statuses++;
      this.#labels++;
      return;
    }
    if (list_depends_on(changes.fields, this)) this.#order++;
    for (const field of changes.fields) {
      if (!STATUS_FIELDS.has(field)) continue;
      this.#tally.note(changes.changed);
      this.#statuses++;
      break;
    }
    if (changes.fields.has('category') || changes.fields.has('tags')) this.#labels++;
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
    if (this.defaultSavePath) host.shell_open_path(this.defaultSavePath);
  }

  // Selection

  selectAll(): void {
    this.selection.clear();
    for (const t of this.torrentList) this.selection.add(t.hash);
  }

  // Deletes

  /** Hides the rows now and deletes them after `delay` unless the returned undo runs first. */
  deleteWithUndo(hashes: string[], deleteFiles: boolean, delay = UNDO_DELAY_MS): () => void {
    for (const h of hashes) this.hiding.add(h);
    this.selection.clear();
    const cancel = this.#pending_deletes.schedule(hashes, deleteFiles, delay, () => {
      this.#api.remove(hashes, deleteFiles).catch(() => {
        for (const h of hashes) this.hiding.delete(h);
        this.#toasts.show({ kind: 'error', title: this.#translate('error.actionFailed') });
      });
    });
    return () => {
      if (cancel()) for (const h of hashes) this.hiding.delete(h);
    };
  }

  // Settles once every delete sent by `sendPendingDeletes` so far was answered or waited for.
  #deletes_sent: Promise<void> = Promise.resolve();

  /**
   * Sends every delete still waiting for its undo window and resolves once the engine has answered
   * them all, or after `limit` ms: quitting ends the engine, which would never see them otherwise.
   * A call while earlier ones still wait resolves after them too, so a second Quit cannot cut them off.
   */
  sendPendingDeletes(limit = QUIT_DELETE_WAIT_MS): Promise<void> {
    const sent: Promise<unknown>[] = [];
    this.#pending_deletes.flush(({ hashes, deleteFiles }) =>
      sent.push(this.#api.remove(hashes, deleteFiles).catch(() => {})),
    );
    if (sent.length > 0) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const answered = Promise.race([Promise.all(sent), new Promise((done) => (timer = setTimeout(done, limit)))]).then(
        () => clearTimeout(timer),
      );
      this.#deletes_sent = Promise.all([this.#deletes_sent, answered]).then(() => {});
    }
    return this.#deletes_sent;
  }

  /** Sends every delete still waiting for its undo window, so it survives the page's unloading. */
  flushPendingDeletes(): void {
    this.#pending_deletes.flush(({ hashes, deleteFiles }) => this.#api.removeKeepalive(hashes, deleteFiles));
  }
}

export const torrent_store = new TorrentStore();
