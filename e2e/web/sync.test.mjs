// The page's torrent list follows the real engine through the sync loop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { sleep } from '../lib/wait.mjs';

const STOPPED = ['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP'];

// What the list exposes to tests: one row per torrent with its hash and engine state, the name cell,
// the toolbar's start button (for the selected rows), and the sync-error notice.
const ROW = '[data-hash][data-state]';
const NAME = '[data-field=name]';
const START = '[data-tool=start]';
const SYNC_ERROR = '[data-sync-error]';

let engine;
let files;
let browser;
let page;

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-files-'));
  browser = await openPage();
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

const row_named = (name) => page.locator(ROW, { has: page.locator(NAME, { hasText: name }) });

async function hash_of(name) {
  const t = await engine.waitFor(async () => (await engine.torrents()).find((x) => x.name === name), { what: name });
  return t.hash;
}

// The page's loads so far: path with query, start and end (ms since navigation).
const loads = (p) => p.evaluate(() => performance.getEntriesByType('resource').map((e) => {
  const url = new URL(e.name);
  return { path: url.pathname + url.search, start: e.startTime, end: e.responseEnd };
}));
const FULL_SYNC = '/api/v2/sync/maindata?rid=0';

test('the engine serves the built page at its root', async () => {
  assert.equal(await page.title(), 'Kivo');
  await page.locator('main').waitFor();
  assert.deepEqual(browser.errors, []);
});

test('the load\'s one full sync goes out once the module and the style sheet have arrived', async () => {
  await page.locator('[data-torrent-list]').waitFor();
  const seen = await loads(page);
  const syncs = seen.filter((e) => e.path === FULL_SYNC);
  const assets = seen.filter((e) => /^\/assets\/.*\.(js|css)$/.test(e.path));
  assert.equal(syncs.length, 1, JSON.stringify(seen));
  assert.equal(assets.length, 2, JSON.stringify(seen));
  for (const asset of assets) assert.ok(syncs[0].start >= asset.end, JSON.stringify(seen));
});

test('a browser without a session gets the page\'s login screen at the engine\'s address', async () => {
  const plain = await openPage(undefined, { signedIn: false });
  try {
    await plain.page.locator('input[autocomplete="current-password"]').waitFor({ timeout: 10000 });
    assert.equal(await plain.page.title(), 'Kivo');
    // Its refusal of the first full sync is what asks for the login.
    assert.deepEqual((await loads(plain.page)).map((e) => e.path).filter((p) => p.startsWith('/api/')), [FULL_SYNC]);
  } finally {
    await plain.close();
  }
});

test('a torrent added through the API appears within 2 s, and disappears once removed', async () => {
  const t = makeTorrent(files, 'sync-appears.bin');
  await engine.addTorrentFile(t.torrent, { savepath: t.dataDir, paused: 'true' });
  await row_named(t.name).waitFor({ timeout: 2000 });

  const hash = await hash_of(t.name);
  assert.equal(await row_named(t.name).getAttribute('data-hash'), hash);
  await engine.post('torrents/delete', { hashes: hash, deleteFiles: 'false' });
  await row_named(t.name).waitFor({ state: 'detached', timeout: 2000 });
});

test('a stopped torrent started from the page leaves its stopped state through the old endpoint', async () => {
  const t = makeTorrent(files, 'sync-start.bin');
  await engine.addTorrentFile(t.torrent, { savepath: t.dataDir, paused: 'true' });
  const row = row_named(t.name);
  await row.waitFor({ timeout: 2000 });
  await page.waitForFunction(
    ([row, name, stopped]) => {
      const r = [...document.querySelectorAll(row)].find((e) => e.textContent.includes(name));
      return r && stopped.includes(r.dataset.state);
    },
    [ROW, t.name, STOPPED],
  );

  const answers = [];
  const seen = (res) => {
    const u = new URL(res.url());
    // The detail panel's fetches of the clicked torrent are not the start.
    if (/^\/api\/v2\/torrents\/(start|resume)$/.test(u.pathname)) answers.push([u.pathname, res.status()]);
  };
  page.on('response', seen);
  await row.click();
  await page.locator(START).click();
  await page.waitForFunction(
    ([row, name, stopped]) => {
      const r = [...document.querySelectorAll(row)].find((e) => e.textContent.includes(name));
      return r && !stopped.includes(r.dataset.state);
    },
    [ROW, t.name, STOPPED],
    { timeout: 5000 },
  );
  page.off('response', seen);
  assert.deepEqual(answers, [['/api/v2/torrents/start', 404], ['/api/v2/torrents/resume', 200]]);
  const state = (await engine.torrents({ hashes: await hash_of(t.name) }))[0].state;
  assert.ok(!STOPPED.includes(state), `engine state ${state}`);
});

test('torrents added over files already on disk are checked, not taken for finished downloads', async () => {
  // The harshest setting: a torrent taken for finished leaves the list and loses its files.
  await page.evaluate(() => localStorage.setItem('kivo.prefs', JSON.stringify({ autoRemoveOnComplete: 'files' })));
  await page.reload();
  await page.locator('[data-toolbar]').waitFor();
  // Several at once, so the engine queues their checks and the page sees them checking.
  const made = ['seeded-a.bin', 'seeded-b.bin', 'seeded-c.bin', 'seeded-d.bin'].map((name) =>
    makeTorrent(mkdtempSync(path.join(files, 'seeded-')), name, { size: 4 * 1024 * 1024 }),
  );
  try {
    for (const m of made) await engine.addTorrentFile(m.torrent, { savepath: m.dataDir });
    await engine.waitFor(
      async () => (await engine.torrents()).filter((t) => made.some((m) => m.name === t.name) && t.progress === 1).length === made.length,
      { timeoutMs: 30000, what: 'the four torrents checked complete' },
    );
    // Past the 6 s undo window of an automatic removal.
    await sleep(8000);
    const names = (await engine.torrents()).map((t) => t.name);
    for (const m of made) {
      assert.ok(names.includes(m.name), `${m.name} is still in the engine`);
      assert.ok(existsSync(m.file), `${m.name} keeps its file`);
      await row_named(m.name).waitFor({ timeout: 2000 });
    }
    assert.equal(await page.locator('[data-toast]', { hasText: 'Download complete' }).count(), 0);
  } finally {
    await page.evaluate(() => localStorage.removeItem('kivo.prefs'));
    await page.reload();
  }
});

test('a stopped engine shows the sync error; a restarted one clears it without a reload', async () => {
  await page.evaluate(() => { window.__sameDocument = true; });
  const error = page.locator(SYNC_ERROR);
  assert.equal(await error.count(), 0);
  await engine.stop();
  await error.waitFor({ timeout: 5000 });
  await engine.start();
  await error.waitFor({ state: 'detached', timeout: 5000 });
  assert.equal(await page.evaluate(() => window.__sameDocument), true);
  // The list comes back from the engine's full update.
  await row_named('sync-start.bin').waitFor({ timeout: 2000 });
});
