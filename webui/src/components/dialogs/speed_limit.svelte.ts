// The speed-limit dialog's fields: loaded from the engine, sent back only where they changed.
import type { EngineApiType } from '../../api';
import { Submission } from '../common/submission.svelte';
import { bytes_to_kib, kib_to_bytes, limit_note, type LimitNote } from './limits';

type Api = Pick<
  EngineApiType,
  'torrentDownloadLimit' | 'torrentUploadLimit' | 'setTorrentDownloadLimit' | 'setTorrentUploadLimit'
>;
type Field = 'dl' | 'up';

const as_kib = (v: number | null) => (v === null || Number.isNaN(v) ? 0 : v);

export class SpeedLimitForm {
  /** KiB/s as bound to the number inputs; an emptied input is null. */
  dl = $state<number | null>(0);
  up = $state<number | null>(0);
  loadedDl = 0;
  loadedUp = 0;
  /** The user has typed in either field. */
  touched = $state(false);
  readonly #submission = new Submission();
  #typed = { dl: false, up: false };
  /** Every torrent of the request has the first one's limit in that direction. */
  #same = { dl: true, up: true };
  #loaded = false;
  #load = 0;

  constructor(private readonly api: Api) {}

  /** Reads both limits of the first torrent; fields the user has typed in keep what was typed. */
  async load(hashes: readonly string[]): Promise<void> {
    const load = ++this.#load;
    this.touched = false;
    this.#typed = { dl: false, up: false };
    this.#loaded = false;
    try {
      const [dl, up] = await Promise.all([this.api.torrentDownloadLimit(hashes), this.api.torrentUploadLimit(hashes)]);
      if (load !== this.#load) return;
      this.loadedDl = bytes_to_kib(dl?.[hashes[0]]);
      this.loadedUp = bytes_to_kib(up?.[hashes[0]]);
      this.#same = { dl: all_equal(hashes, dl), up: all_equal(hashes, up) };
      this.#loaded = true;
      if (!this.#typed.dl) this.dl = this.loadedDl;
      if (!this.#typed.up) this.up = this.loadedUp;
    } catch {
      // Unknown limits: the fields keep what they show.
    }
  }

  get busy(): boolean {
    return this.#submission.busy;
  }

  /** What the field says about a value the engine would not keep as typed. */
  note(field: Field): LimitNote | null {
    return limit_note(this[field]);
  }

  typed(field: Field): void {
    this.touched = true;
    this.#typed[field] = true;
  }

  /**
   * Sends each direction that changed. Without a loaded value to compare with, a field counts as
   * changed when the user typed in it, so a typed 0 still clears a limit; so does a typed value
   * where the selected torrents' limits differ, even the first one's own. `then` follows the
   * success unless the dialog was reset meanwhile.
   */
  submit(hashes: string[], then?: () => void): Promise<void> {
    return this.#submission.run(async () => {
      const dl = as_kib(this.dl);
      const up = as_kib(this.up);
      if (this.#changed('dl', dl, this.loadedDl)) await this.api.setTorrentDownloadLimit(hashes, kib_to_bytes(dl));
      if (this.#changed('up', up, this.loadedUp)) await this.api.setTorrentUploadLimit(hashes, kib_to_bytes(up));
    }, then);
  }

  /** Compared as sent: a negative value against an unlimited one is no change. */
  #changed(field: Field, value: number, loaded: number): boolean {
    if (!this.#loaded) return this.#typed[field];
    return kib_to_bytes(value) !== kib_to_bytes(loaded) || (this.#typed[field] && !this.#same[field]);
  }

  reset(): void {
    this.#submission.drop();
    this.#load++;
    this.dl = 0;
    this.up = 0;
    this.loadedDl = 0;
    this.loadedUp = 0;
    this.touched = false;
    this.#typed = { dl: false, up: false };
    this.#same = { dl: true, up: true };
    this.#loaded = false;
  }
}

/** Whether the engine's answer gives every hash the same limit, unlimited values alike. */
function all_equal(hashes: readonly string[], limits: Record<string, number> | undefined): boolean {
  const first = Math.max(0, Number(limits?.[hashes[0]]) || 0);
  return hashes.every((h) => Math.max(0, Number(limits?.[h]) || 0) === first);
}
