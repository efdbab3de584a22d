// One polling loop: a pass, then the next one an interval after it ended. Passes never overlap,
// and a pass still in flight when the loop stops or restarts schedules nothing.

/** What a pass asks of the loop afterwards. */
export type PassResult = 'again' | 'stop';

export class SyncLoop {
  #timer: ReturnType<typeof setTimeout> | null = null;
  #generation = 0;

  /** `pass` gets a check that its loop is still the current one, for after its awaits. */
  constructor(
    private readonly pass: (current: () => boolean) => Promise<PassResult>,
    private readonly interval_ms: number,
  ) {}

  /** Replaces any running loop with a new one whose first pass runs after `delay_ms` (now by default). */
  start(delay_ms = 0): void {
    this.stop();
    const generation = this.#generation;
    if (delay_ms > 0) this.#timer = setTimeout(() => void this.#run(generation), delay_ms);
    else void this.#run(generation);
  }

  stop(): void {
    this.#generation++;
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  async #run(generation: number): Promise<void> {
    const current = () => generation === this.#generation;
    const next = await this.pass(current);
    if (!current() || next === 'stop') return;
    this.#timer = setTimeout(() => void this.#run(generation), this.interval_ms);
  }
}
