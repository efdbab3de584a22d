// The statistics dialog, the command palette and the torrent creator outside the shell, in Chromium
// against the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

const STOPPED = ['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP'];

let engine;
let files;
let browser;
let page;

const rows = () => page.locator('tbody tr[data-hash]');
const palette = () => page.locator('[data-palette]');

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-tools-'));
  for (const name of ['kestrel-alpha.bin', 'osprey-bravo.bin']) {
    const made = makeTorrent(files, name);
    await engine.addTorrentFile(made.torrent, { savepath: made.dataDir });
  }
  browser = await openPage();
  page = browser.page;
  await rows().nth(1).waitFor({ timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function openPalette() {
  await page.keyboard.press('Control+k');
  await palette().waitFor();
}

test('statistics show the engine\'s state and follow each sync', async () => {
  // The engine's own replies, with a DHT count that grows at every pass.
  let dht = 12344;
  const maindata = (url) => url.pathname.endsWith('/api/v2/sync/maindata');
  await page.route(maindata, async (route) => {
    const res = await route.fetch();
    const body = await res.json();
    body.server_state = { ...(body.server_state ?? {}), dht_nodes: ++dht };
    await route.fulfill({ response: res, json: body });
  });
  const dialog = page.locator('[data-stats-dialog]');
  try {
    await page.locator('[data-tool=stats]').click();
    await dialog.waitFor();
    // No peer can reach this machine: the engine reports itself firewalled.
    await dialog.locator('[data-stats-connection=warn]', { hasText: 'Firewalled' }).waitFor({ timeout: 15000 });
    const value = (id) => dialog.locator(`[data-stat="${id}"] [data-value]`).innerText();
    // The first pass through the route, then the next ones.
    await page.waitForFunction(() => /^12,3\d\d$/.test(document.querySelector('[data-stat="dht"] [data-value]')?.textContent ?? ''));
    const first = await value('dht');
    await page.waitForFunction((seen) => document.querySelector('[data-stat="dht"] [data-value]')?.textContent !== seen, first);
    assert.ok(Number((await value('dht')).replace(',', '')) > Number(first.replace(',', '')));
    const state = (await engine.get('sync/maindata', { rid: 0 })).server_state;
    assert.equal(await value('ratio'), String(state.global_ratio));
    assert.equal(await value('peers'), String(state.total_peer_connections));
    assert.equal(await value('session-dl'), '0 B');
  } finally {
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.unroute(maindata);
  }
});

test('palette: "dar" and Enter store the dark theme', async () => {
  await openPalette();
  await page.keyboard.type('dar');
  assert.deepEqual(await palette().locator('[data-item]').evaluateAll((els) => els.map((e) => e.dataset.item)), ['theme-dark']);
  await page.keyboard.press('Enter');
  await palette().waitFor({ state: 'detached' });
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('kivo.theme') ?? '{}').mode === 'dark');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--bg-base')), '#0d1117');
});

test('palette: a torrent\'s name and Enter select it, from another view', async () => {
  await page.locator('[data-view=rss]').click();
  await page.locator('[data-rss-view]').waitFor();
  await openPalette();
  await page.keyboard.type('osprey');
  await page.keyboard.press('Enter');
  const picked = rows().filter({ hasText: 'osprey-bravo.bin' });
  await picked.waitFor();
  assert.equal(await picked.getAttribute('data-selected'), 'true');
  assert.equal(await rows().filter({ hasText: 'kestrel-alpha.bin' }).getAttribute('data-selected'), 'false');
});

test('palette: the arrow keys stay on the rows, and Ctrl+K keeps the query for the next opening', async () => {
  await openPalette();
  await page.keyboard.type('theme');
  const highlighted = () => palette().locator('[data-highlighted=true]').getAttribute('data-item');
  assert.equal(await highlighted(), 'theme-light');
  await page.keyboard.press('ArrowUp');
  assert.equal(await highlighted(), 'theme-light');
  for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await highlighted(), 'theme-solarized');
  await page.keyboard.press('Control+k');
  await palette().waitFor({ state: 'detached' });
  await openPalette();
  assert.equal(await page.locator('[data-palette-input]').inputValue(), 'theme');
  assert.equal(await highlighted(), 'theme-solarized');
  await page.keyboard.press('Escape');
  await palette().waitFor({ state: 'detached' });
  await openPalette();
  assert.equal(await page.locator('[data-palette-input]').inputValue(), '');
  assert.equal(await palette().locator('[data-item]').count(), 10);
  await page.keyboard.press('Escape');
});

test('palette: Stop all stops every torrent, and the alternative speed item flips the engine\'s mode', async () => {
  const mode = async () => String(await engine.get('transfer/speedLimitsMode'));
  const before = await mode();
  await openPalette();
  await page.keyboard.type('stop all');
  await page.keyboard.press('Enter');
  await engine.waitFor(async () => (await engine.torrents()).every((t) => STOPPED.includes(t.state)), { what: 'every torrent stopped' });

  await openPalette();
  await page.keyboard.type('alternative');
  await page.keyboard.press('Enter');
  await engine.waitFor(async () => (await mode()) !== before, { what: 'the speed mode flipped' });
});

test('outside the shell the creator says it cannot create here and keeps the fields', async () => {
  await page.locator('[data-tool=creator]').click();
  const dialog = page.locator('[data-creator-dialog]');
  await dialog.waitFor();
  assert.equal(await dialog.locator('[data-pick-folder]').count(), 0);
  const create = dialog.locator('[data-dialog-ok]');
  assert.equal(await create.isDisabled(), true);
  await dialog.locator('[data-creator-source]').fill(files);
  await dialog.locator('[data-creator-trackers]').fill('udp://a.example:6969/announce\nhttp://b.example/announce');
  await dialog.locator('[data-creator-private]').check();
  await create.click();
  const error = dialog.locator('[data-creator-error]');
  await error.waitFor();
  assert.equal(await error.innerText(), 'Creating torrents needs the Kivo desktop app: this engine has no torrent creator.');
  assert.equal(await dialog.locator('[data-creator-source]').inputValue(), files);
  assert.equal(await dialog.locator('[data-creator-private]').isChecked(), true);

  // Closing clears only the error.
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await page.locator('[data-tool=creator]').click();
  await dialog.waitFor();
  assert.equal(await dialog.locator('[data-creator-error]').count(), 0);
  assert.equal(await dialog.locator('[data-creator-trackers]').inputValue(), 'udp://a.example:6969/announce\nhttp://b.example/announce');
  assert.equal((await engine.torrents()).length, 2);
  await page.keyboard.press('Escape');
  assert.deepEqual(browser.errors.filter((e) => !/404/.test(e)), []);
});
