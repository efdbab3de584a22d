// Deletes that wait for their undo window before they reach the engine.

export const UNDO_DELAY_MS = 6000;

interface PendingDelete {
  hashes: string[];
  deleteFiles: boolean;
}

export class PendingDeletes {
  #waiting = new Map<ReturnType<typeof setTimeout>, PendingDelete>();

  /** Runs `send` after `delay` unless the returned undo runs first; undo reports whether it came in time. */
  schedule(hashes: string[], deleteFiles: boolean, delay: number, send: (d: PendingDelete) => void): () => boolean {
    const timer = setTimeout(() => {
      this.#waiting.delete(timer);
      send({ hashes, deleteFiles });
    }, delay);
    this.#waiting.set(timer, { hashes, deleteFiles });
    return () => {
      if (!this.#waiting.delete(timer)) return false;
      clearTimeout(timer);
      return true;
    };
  }

  /** Hands every waiting delete to `send` at once and forgets them. */
  flush(send: (d: PendingDelete) => void): void {
    for (const [timer, pending] of this.#waiting) {
      clearTimeout(timer);
      send(pending);
    }
    this.#waiting.clear();
  }
}
