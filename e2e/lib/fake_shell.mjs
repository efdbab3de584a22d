// The page as Kivo's window shows it, in Chromium.

/**
 * The page as the shell shows it: the two objects the shell injects, enough for the page to show its
 * title bar, and the shell's navigation hook, which takes the page's commands to the shell (navigations
 * to kivo- addresses) and cancels them, so the page stays where it is. Chromium hands those addresses
 * to its external-protocol handler, which after a few seconds stops giving the page any input; the
 * Navigation API stops them before that, as the shell does.
 */
function fakeShell() {
  // Which keys reached the page, and whether one of its handlers took them (for failure messages).
  window.__keys = [];
  window.addEventListener('keydown', (e) => window.__keys.push(`${e.key}:${e.defaultPrevented ? 'taken' : 'free'}`));
  window.__commands = [];
  navigation.addEventListener('navigate', (e) => {
    if (!/^kivo-[a-z-]+:/.test(e.destination.url)) return;
    window.__commands.push(e.destination.url);
    e.preventDefault();
  });
  window.__KIVO_IPC__ = { invoke: async () => null };
  const win = { minimize: async () => {}, toggleMaximize: async () => {}, close: async () => {}, startDragging: async () => {} };
  window.__KIVO_SHELL__ = { window: { getCurrentWindow: () => win }, event: { listen: async () => () => {} } };
}

/** Makes the page of `p` (from openPage) load as in the shell. */
export async function asInShell(p) {
  await p.page.addInitScript(fakeShell);
}
