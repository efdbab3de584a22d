// Keyboard trap for dialogs: Escape closes, Tab cycles inside the container.
// Traps stack: only the most recently attached one that is still attached reacts,
// so one Escape closes the palette without also closing the dialog beneath it.

type CloseStep = () => void;

const FOCUSABLE =
  'a[href], button:not([disabled]), input, select, textarea, [tabindex]:not([tabindex="-1"])';

const stack: object[] = [];

function focusables(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.getClientRects().length > 0,
  );
}

export function focus_trap(container: HTMLElement, close: CloseStep) {
  let on_close = close;
  const token = {};
  stack.push(token);

  const onKey = (e: KeyboardEvent) => {
    if (stack[stack.length - 1] !== token) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      on_close();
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

  const initial = focusables(container);
  if (initial.length > 0) initial[0].focus();
  else {
    container.tabIndex = -1;
    container.focus();
  }
  window.addEventListener('keydown', onKey, true);

  return {
    update(next: CloseStep) {
      on_close = next;
    },
    destroy() {
      window.removeEventListener('keydown', onKey, true);
      const i = stack.indexOf(token);
      if (i >= 0) stack.splice(i, 1);
    },
  };
}
