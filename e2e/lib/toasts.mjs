// The page's toasts in the real window. A toast stays up for a few seconds only, and a test that polls
// for it on a loaded machine may look too late: the page notes each toast the moment it shows instead,
// and presses its action in that moment when asked to.
import { waitFor } from './wait.mjs';

// Watches for the first toast shown from now on whose title holds arguments[0]; notes it in
// window.__kivoTestToasts under that title and, when arguments[1] is true, presses its action.
const WATCH = `
const [title, act] = arguments;
const noted = (window.__kivoTestToasts ??= {});
delete noted[title];
const before = new Set(document.querySelectorAll('[data-toast]'));
const look = () => {
  const t = [...document.querySelectorAll('[data-toast]')].find((x) => !before.has(x)
    && x.querySelector('[data-toast-title]')?.textContent.includes(title));
  if (!t) return false;
  noted[title] = { kind: t.dataset.toast, title: t.querySelector('[data-toast-title]').textContent,
    body: t.querySelector('[data-toast-body]')?.textContent ?? '', action: t.querySelector('[data-toast-action]')?.textContent ?? '' };
  if (act) t.querySelector('[data-toast-action]').click();
  return true;
};
const watch = new MutationObserver(() => { if (look()) watch.disconnect(); });
watch.observe(document.body, { childList: true, subtree: true, characterData: true });
return true;`;

/**
 * From now on, notes the first new toast whose title holds `title`; with `act` its action is pressed
 * as soon as it shows. Call it before the step that shows the toast, then `toastShown`.
 */
export function watchToast(session, title, { act = false } = {}) {
  return session.execute(WATCH, [title, act]);
}

/** The toast `watchToast` was told to look for, once it has shown: { kind, title, body, action }. */
export function toastShown(session, title, { timeoutMs = 30000 } = {}) {
  return waitFor(() => session.execute('return window.__kivoTestToasts?.[arguments[0]] ?? null', [title]),
    { timeoutMs, what: `the toast "${title}"` });
}
