// Debian's Chromium driven by playwright-core, with a fresh profile and home per launch.
import { after } from 'node:test';
import { chromium } from 'playwright-core';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ENGINE_URL, engineSessions, onEngineStart } from './engine.mjs';

export const CHROMIUM = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Launches Chromium and opens `url` (default: the engine's page). Returns { context, page, errors, close }.
 * `errors` collects the page's uncaught errors and console errors, for assertions. The page is signed in
 * to every running engine of engine.mjs (its session cookie), as the page in Kivo's window is;
 * `signedIn: false` opens it without.
 */
export async function openPage(url = `${ENGINE_URL}/`, { viewport = { width: 1280, height: 800 }, signedIn = true } = {}) {
  const tmp = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-browser-'));
  const home = path.join(tmp, 'home');
  mkdirSync(home, { recursive: true });
  const context = await chromium.launchPersistentContext(path.join(tmp, 'user-data'), {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_STATE_HOME: path.join(home, '.local/state'),
    },
  });
  let stopListening = () => {};
  if (signedIn) {
    const sessions = engineSessions();
    if (sessions.length > 0) await context.addCookies(sessions.map(asCookie));
    // An engine (re)started while the page is open holds the page's requests until it has signed in,
    // then the page carries the new session.
    stopListening = onEngineStart(async (engine) => {
      const pattern = `${engine.url}/**`;
      const hold = async (route) => {
        await engine.signedIn;
        await route.fallback();
      };
      await context.route(pattern, hold);
      const cookie = await engine.signedIn;
      if (cookie) await context.addCookies([asCookie({ url: engine.url, cookie })]).catch(() => {});
      await context.unroute(pattern, hold).catch(() => {});
    });
  }
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  if (url) await page.goto(url);
  const close = async () => {
    openBrowsers.delete(close);
    stopListening();
    await context.close().catch(() => {});
    rmSync(tmp, { recursive: true, force: true });
  };
  openBrowsers.add(close);
  return { context, page, errors, close };
}

// Browsers a failed test left open would keep the test file's process from ending.
const openBrowsers = new Set();
after(async () => {
  for (const close of [...openBrowsers]) await close();
});

/** Opens the engine's page (options as for openPage) once its torrent list shows a row. */
export async function openList(opts) {
  const p = await openPage(undefined, opts);
  await p.page.locator('tbody tr[data-hash]').first().waitFor({ timeout: ROW_WAIT_MS });
  return p;
}

/** How long a page may take to show its first row on a machine that runs many test files. */
export const ROW_WAIT_MS = 40000;

function asCookie({ url, cookie }) {
  const eq = cookie.indexOf('=');
  return { name: cookie.slice(0, eq), value: cookie.slice(eq + 1), url, httpOnly: true, sameSite: 'Strict' };
}
