// A dialog's submit in flight. The dialog may close meanwhile: closing drops the submit, so its late
// answer neither closes the dialog (perhaps opened again for something else) nor clears the busy
// state of a newer submit. A late failure still reaches the page-wide error toast.
export class Submission {
  busy = $state(false);
  #current = 0;

  /** Runs `work`; `then` (usually the close step) follows its success unless the dialog closed since. */
  async run(work: () => Promise<unknown>, then?: () => void): Promise<void> {
    const run = ++this.#current;
    this.busy = true;
    try {
      await work();
      if (run === this.#current) then?.();
    } finally {
      if (run === this.#current) this.busy = false;
    }
  }

  /** The dialog closed: the submit in flight no longer counts. */
  drop(): void {
    this.#current++;
    this.busy = false;
  }
}
