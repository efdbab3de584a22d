// File selection for magnets: wait for the engine to fetch a magnet's metadata, hold the torrent
// stopped while the user chooses, then set the unwanted files to priority 0 and release it. A
// magnet the engine stopped itself at its metadata is held already.
import type { StringKey } from '../../i18n';
import { EngineApi } from '../../api';
import { engine_files, release_whole, type EngineFile } from './add_flow';
import { sleep } from '../common/sleep';
import { STOPPED_STATES } from '../../stores/torrent_states';

export const MAGNET_METADATA_POLL_MS = 900;
export const MAGNET_METADATA_TIMEOUT_MS = 120000;

// States of a torrent whose metadata the engine is still taking in: right after the metadata it
// lists the files while it reloads the torrent, and the choice waits until that has passed.
const SETTLING_STATES: ReadonlySet<string> = new Set(['metaDL', 'forcedMetaDL', 'checkingResumeData']);

export interface MagnetQueue {
  magnetSelectQueue: string[];
  magnetKeepStopped: string[];
}

export class MagnetSelection {
  hash = $state<string | null>(null);
  status = $state<'waiting' | 'ready'>('waiting');
  files = $state<EngineFile[]>([]);
  checks = $state<boolean[]>([]);
  busy = $state(false);
  #generation = 0;

  constructor(
    private readonly ui: MagnetQueue,
    /** Shows an info toast with the text of the key. */
    private readonly notify: (key: StringKey) => void,
    /** The torrent's state as the store last saw it. */
    private readonly state: (hash: string) => string | undefined = () => undefined,
  ) {}

  /** Starts over for the queue's head; any earlier wait is dropped. */
  begin(hash: string | null): void {
    const generation = ++this.#generation;
    this.hash = hash;
    this.status = 'waiting';
    this.files = [];
    this.checks = [];
    this.busy = false;
    if (hash !== null) void this.#wait(hash, generation);
  }

  /** Drops the running wait (the dialog went away). */
  cancel(): void {
    this.#generation++;
  }

  #current(generation: number): boolean {
    return generation === this.#generation;
  }

  async #wait(hash: string, generation: number): Promise<void> {
    const started = Date.now();
    while (this.#current(generation) && Date.now() - started < MAGNET_METADATA_TIMEOUT_MS) {
      let files: EngineFile[] = [];
      try {
        files = engine_files(await EngineApi.files(hash));
      } catch {
        // counts as no list yet
      }
      if (!this.#current(generation)) return;
      const state = this.state(hash);
      if (files.length > 0 && !SETTLING_STATES.has(state ?? '')) {
        // One the engine stopped at its metadata is held already.
        if (!STOPPED_STATES.has(state ?? '')) await EngineApi.stop([hash]).catch(() => {});
        if (!this.#current(generation)) return;
        this.files = files;
        this.checks = files.map(() => true);
        this.status = 'ready';
        return;
      }
      await sleep(MAGNET_METADATA_POLL_MS);
    }
    if (!this.#current(generation)) return;
    this.notify('magnet.timeout');
    // It downloads everything; a stopped start asked for still ends stopped.
    await this.#release(hash, true);
    this.#advance(hash);
  }

  setAll(value: boolean): void {
    this.checks = this.checks.map(() => value);
  }

  toggle(i: number): void {
    this.checks[i] = !this.checks[i];
  }

  /** Download with the ticked files; none ticked keeps the dialog as it is. */
  async download(): Promise<void> {
    const hash = this.hash;
    if (hash === null || this.status !== 'ready' || this.busy) return;
    if (!this.checks.some(Boolean)) {
      this.notify('add.needFiles');
      return;
    }
    this.busy = true;
    const unwanted = this.files.filter((_, i) => !this.checks[i]).map((f) => f.index);
    if (unwanted.length > 0) await EngineApi.setFilePriority(hash, unwanted, 0).catch(() => {});
    await this.#release(hash, false);
    this.busy = false;
    this.#advance(hash);
  }

  /** Download everything, in either status. */
  async downloadAll(): Promise<void> {
    const hash = this.hash;
    if (hash === null || this.busy) return;
    const whole = this.status === 'waiting';
    this.cancel();
    await this.#release(hash, whole);
    this.#advance(hash);
  }

  /**
   * Ends the choice: stopped where a stopped start was asked for, else started. `whole` when no
   * file list came, which also drops a stop at the metadata that the engine still holds.
   */
  async #release(hash: string, whole: boolean): Promise<void> {
    const i = this.ui.magnetKeepStopped.indexOf(hash);
    const keep = i >= 0;
    if (keep) this.ui.magnetKeepStopped = this.ui.magnetKeepStopped.filter((_, j) => j !== i);
    if (whole) await release_whole(hash, keep);
    else if (keep) await EngineApi.stop([hash]).catch(() => {});
    else await EngineApi.start([hash]).catch(() => {});
  }

  #advance(hash: string): void {
    if (this.ui.magnetSelectQueue[0] === hash) this.ui.magnetSelectQueue = this.ui.magnetSelectQueue.slice(1);
  }
}
