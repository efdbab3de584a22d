// Layout in Chromium against the real engine: where the settings sections open, field notes that
// leave their neighbours in place, the add dialog's links box and the search results' columns.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';
import { TEST_PLUGIN, startSearchServer } from '../lib/search_server.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

let engine;
let search;
let files;
let browser;
let page;

before(async () => {
  search = await startSearchServer();
  engine = await startEngine({ env: { KIVO_SEARCH_SERVER: search.base } });
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-layout-'));
  const made = makeTorrent(files, 'kestrel-alpha.bin');
  await engine.addTorrentFile(made.torrent, { savepath: made.dataDir });
  await engine.post('search/installPlugin', { sources: TEST_PLUGIN });
  browser = await openList();
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  search?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

const settings = () => page.locator('[data-settings-dialog]');

async function openSection(id) {
  await settings().locator(`[data-section-nav="${id}"]`).click();
  await settings().locator(`[data-section="${id}"]`).waitFor();
  await settings().locator('[data-section-waiting]').waitFor({ state: 'detached' });
}

async function closeSettings() {
  await page.keyboard.press('Escape');
  await settings().waitFor({ state: 'detached' });
}

test('each settings section opens at its top, also after the one before was scrolled to its end', async () => {
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.locator('[data-tool=settings]').click();
  try {
    for (const [from, to] of [['connection', 'bittorrent'], ['bittorrent', 'about'], ['connection', 'about']]) {
      await openSection(from);
      const box = settings().locator(`[data-section="${from}"]`);
      const end = await box.evaluate((el) => {
        el.scrollTop = el.scrollHeight;
        return el.scrollTop;
      });
      assert.ok(end > 0, `${from} scrolls`);
      await openSection(to);
      assert.equal(await settings().locator(`[data-section="${to}"]`).evaluate((el) => el.scrollTop), 0, `${to} after ${from}`);
    }
  } finally {
    await closeSettings();
    await page.setViewportSize({ width: 1280, height: 800 });
  }
});

test('an error note under a number field moves neither its own input nor its neighbour\'s', async () => {
  await page.locator('[data-tool=settings]').click();
  try {
    await openSection('connection');
    // Each field's input, as the distance below its label.
    const gaps = () => page.evaluate(() => Object.fromEntries(['maxConnec', 'maxConnecTorrent', 'maxUploads', 'maxUploadsTorrent'].map((name) => {
      const input = document.querySelector(`[data-field=${name}]`);
      const label = input.labels[0];
      return [name, Math.round(input.getBoundingClientRect().top - label.getBoundingClientRect().bottom)];
    })));
    const before = await gaps();
    await settings().locator('[data-field=maxConnec]').fill('0');
    await settings().locator('[data-note=maxConnec][data-error]').waitFor();
    assert.deepEqual(await gaps(), before);
  } finally {
    await closeSettings();
  }
});

test('three pasted magnets show whole in the add dialog\'s links box', async () => {
  const magnet = (c) => `magnet:?xt=urn:btih:${c.repeat(40)}&dn=${c}-file&tr=udp%3A%2F%2F127.0.0.1%3A9%2Fannounce`;
  const dialog = page.locator('[data-add-dialog]');
  await page.locator('[data-tool=add]').click();
  try {
    const links = dialog.locator('[data-links]');
    for (const text of [magnet('a'), [magnet('a'), magnet('b')].join('\n'), [magnet('a'), magnet('b'), magnet('c')].join('\n')]) {
      await links.fill(text);
      const { scroll, client } = await links.evaluate((el) => ({ scroll: el.scrollHeight, client: el.clientHeight }));
      assert.ok(scroll <= client, `${text.split('\n').length} links: ${scroll} px of text in a box of ${client} px`);
    }
  } finally {
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
});

test('the search results\' Site column shows its host names whole', async () => {
  await engine.waitFor(async () => (await engine.get('search/plugins')).length > 0, { timeoutMs: 60000, what: 'the search plugin installed' });
  await page.locator('[data-view=search]').click();
  await page.locator('[data-search-query]').fill('birds');
  await page.locator('[data-search-query]').press('Enter');
  await page.locator('[data-search-reset]').waitFor({ timeout: 30000 });
  await page.locator('[data-result]').first().waitFor();
  const cut = await page.locator('[data-result-site]').evaluateAll((cells) =>
    cells.filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.textContent));
  assert.deepEqual(cut, []);
  await page.locator('[data-view=torrents]').click();
});
