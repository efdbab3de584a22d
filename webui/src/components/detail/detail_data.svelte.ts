// What the detail panel shows of one torrent: only the current tab is fetched, again 3 s after each
// reply, and nothing of a previous torrent or of a stopped poll ever lands.
import type { EngineApiType } from '../../api';
import type { EngineFileRow } from './files';
import { peer_list, type Peer } from './peers';
import { is_real_tracker, real_tracker_urls, tracker_diff, type Tracker } from './trackers';

export const DETAIL_POLL_MS = 3000;

export const DETAIL_TABS = [
  { id: 'general', label: 'detail.general', icon: 'layers' },
  { id: 'files', label: 'detail.files', icon: 'file' },
  { id: 'trackers', label: 'detail.trackers', icon: 'globe' },
  { id: 'peers', label: 'detail.peers', icon: 'zap' },
] as const;

export type DetailTab = (typeof DETAIL_TABS)[number]['id'];

type Api = Pick<
  EngineApiType,
  'properties' | 'files' | 'trackers' | 'peers' | 'setFilePriority' | 'addTrackers' | 'removeTrackers'
>;

export class DetailData {
  properties = $state.raw<Record<string, unknown> | null>(null);
  files = $state.raw<EngineFileRow[]>([]);
  trackers = $state.raw<Tracker[]>([]);
  peers = $state.raw<Peer[]>([]);
  #hash: string | null = null;
  #run = 0;
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly api: Api,
    private readonly interval = DETAIL_POLL_MS,
  ) {}

  get hash(): string | null {
    return this.#hash;
  }

  /** Starts polling `tab` of `hash` afresh; another torrent's data is dropped first. */
  restart(hash: string | null, tab: DetailTab, visible: boolean): void {
    this.stop();
    if (hash !== this.#hash) {
      this.properties = null;
      this.files = [];
      this.trackers = [];
      this.peers = [];
      this.#hash = hash;
    }
    if (hash === null || !visible) return;
    void this.#poll(this.#run, hash, tab);
  }

  stop(): void {
    this.#run++;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  async #poll(run: number, hash: string, tab: DetailTab): Promise<void> {
    try {
      await this.#fetch(hash, tab, () => run === this.#run);
    } catch {
      // The tab keeps what it showed; the next fetch comes as usual.
    }
    if (run !== this.#run) return;
    this.#timer = setTimeout(() => void this.#poll(run, hash, tab), this.interval);
  }

  async #fetch(hash: string, tab: DetailTab, current: () => boolean): Promise<void> {
    switch (tab) {
      case 'general': {
        const v = await this.api.properties(hash);
        if (current()) this.properties = v;
        return;
      }
      case 'files': {
        const v = await this.api.files(hash);
        if (current()) this.files = Array.isArray(v) ? (v as unknown as EngineFileRow[]) : [];
        return;
      }
      case 'trackers': {
        const v = await this.api.trackers(hash);
        if (current()) this.trackers = Array.isArray(v) ? (v as unknown as Tracker[]) : [];
        return;
      }
      case 'peers': {
        const v = await this.api.peers(hash, 0);
        if (current()) this.peers = peer_list(v);
      }
    }
  }

  /** Fetches the trackers once now; a failure keeps the list. */
  async reloadTrackers(hash: string): Promise<void> {
    try {
      await this.#fetch(hash, 'trackers', () => this.#hash === hash);
    } catch {
      // As before.
    }
  }

  /** Skips a wanted file or includes a skipped one; the row changes once the engine took it. */
  async toggleFile(hash: string, file: EngineFileRow): Promise<void> {
    const priority = file.priority === 0 ? 1 : 0;
    await this.api.setFilePriority(hash, [file.index], priority);
    if (this.#hash !== hash) return;
    this.files = this.files.map((f) => (f.index === file.index ? { ...f, priority } : f));
  }

  /** Adds the lines as trackers; false when there were none. */
  async addTrackers(hash: string, urls: string[]): Promise<boolean> {
    if (urls.length === 0) return false;
    await this.api.addTrackers(hash, urls);
    await this.reloadTrackers(hash);
    return true;
  }

  async removeTracker(hash: string, url: string): Promise<void> {
    await this.api.removeTrackers(hash, [url]);
    if (this.#hash === hash) this.trackers = this.trackers.filter((t) => t.url !== url);
  }

  /** Removes every real tracker; the engine's own rows stay. */
  async removeAllTrackers(hash: string): Promise<void> {
    const urls = real_tracker_urls(this.trackers);
    if (urls.length === 0) return;
    await this.api.removeTrackers(hash, urls);
    if (this.#hash === hash) this.trackers = this.trackers.filter((t) => !is_real_tracker(t));
  }

  /** Makes the real trackers the wanted list: one removal, one addition, then a reload. */
  async saveTrackers(hash: string, wanted: string[]): Promise<{ added: number; removed: number }> {
    const { remove, add } = tracker_diff(real_tracker_urls(this.trackers), wanted);
    if (remove.length > 0) await this.api.removeTrackers(hash, remove);
    if (add.length > 0) await this.api.addTrackers(hash, add);
    await this.reloadTrackers(hash);
    return { added: add.length, removed: remove.length };
  }
}
