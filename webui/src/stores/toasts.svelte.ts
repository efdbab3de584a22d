// Transient messages shown in the corner of the window.

export type ToastKind = 'info' | 'success' | 'error';

export interface Toast {
  id: number;
  kind: ToastKind;
  title: string;
  body?: string;
  action?: { label: string; run: () => void };
}

export const TOAST_DURATION_MS = 5000;

export class ToastStore {
  items = $state<Toast[]>([]);
  #next_id = 1;

  /** Shows a toast; it goes away after `duration` ms, or stays until dismissed when `duration` is 0. */
  show(toast: Omit<Toast, 'id'>, duration = TOAST_DURATION_MS): number {
    const id = this.#next_id++;
    this.items.push({ ...toast, id });
    if (duration > 0) setTimeout(() => this.dismiss(id), duration);
    return id;
  }

  dismiss(id: number): void {
    const i = this.items.findIndex((t) => t.id === id);
    if (i >= 0) this.items.splice(i, 1);
  }
}

export const toast_store = new ToastStore();
