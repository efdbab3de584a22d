// Keyboard trap for dialogs: Escape closes, Tab cycles inside the container, and the focus goes back
// where it was when the dialog goes.
// Only one trap reacts at a time: the one whose `active` says it lies on top (the dialogs ask the
// ui store), else the most recently attached one, so one Escape never closes two layers.

import { focus_return_target } from './focus_heir';

type CloseStep = () => void;

export interface TrapOptions {
  close: CloseStep;
  /** Whether this trap's layer is the topmost one now. */
  active?: () => boolean;
}

const FOCUSABLE = 'a[href], button:not([disabled]), input, select, textarea, [tabindex]:not([tabindex="-1"])';

const stack: object[] = [];

function focusables(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.getClientRects().length > 0);
}

/**
 * Focuses the element marked `data-autofocus` (a dialog whose first control must not take a stray
 * key, such as a box that deletes files), else the first focusable element, else the container.
 */
export function focus_first(container: HTMLElement): void {
  const items = focusables(container);
  const chosen = items.find((el) => el.hasAttribute('data-autofocus')) ?? items[0];
  if (chosen) {
    chosen.focus();
    return;
  }
  container.tabIndex = -1;
  container.focus();
}

const as_options = (arg: CloseStep | TrapOptions): TrapOptions => (typeof arg === 'function' ? { close: arg } : arg);

export function focus_trap(container: HTMLElement, arg: CloseStep | TrapOptions) {
  let options = as_options(arg);
  const token = {};
  stack.push(token);
  const on_top = () => (options.active ? options.active() : stack[stack.length - 1] === token);

  const onKey = (e: KeyboardEvent) => {
    // A layer that has just closed on this key makes another the top: it must not close too.
    if (e.defaultPrevented || !on_top()) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopImmediatePropagation();
      options.close();
      return;
    }
    if (e.key !== 'Tab') return;
    const items = focusables(container);
    if (items.length === 0) {
      e.preventDefault();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const active = document.activeElement;
    if (e.shiftKey) {
      if (active === first || !container.contains(active)) {
        e.preventDefault();
        last.focus();
      }
    } else if (active === last) {
      e.preventDefault();
      first.focus();
    }
  };

  // Where the focus was: it goes back there when the trap goes, unless it has moved on meanwhile.
  const before = document.activeElement;
  // A layer that opens beneath another leaves the focus where it is.
  if (on_top()) focus_first(container);
  window.addEventListener('keydown', onKey, true);

  return {
    update(next: CloseStep | TrapOptions) {
      options = as_options(next);
    },
    destroy() {
      window.removeEventListener('keydown', onKey, true);
      const i = stack.indexOf(token);
      if (i >= 0) stack.splice(i, 1);
      const now = document.activeElement;
      const left = now === null || now === document.body || container.contains(now);
      const target = before === document.body ? null : focus_return_target(before);
      if (left && target) target.focus();
    },
  };
}
