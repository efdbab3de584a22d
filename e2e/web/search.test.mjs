// The search view in Chromium against the real engine, with the test plugin (fixtures/search) asking a
// local server for its fixed rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { MAGNET_HASH, TEST_PLUGIN, TEST_PLUGIN_NAME, startSearchServer } from '../lib/search_server.mjs';

let server;
let engine;
let browser;
let page;
const opened = [];
const dialogs = [];
const installs = [];

before(async () => {
  server = await startSearchServer();
  engine = await startEngine({ env: { KIVO_SEARCH_SERVER: server.base } });
  browser = await openPage();
  page = browser.page;
  browser.context.on('page', (p) => opened.push(p));
  page.on('dialog', (d) => { dialogs.push(d.message()); void d.dismiss(); });
  page.on('request', (r) => {
    if (r.url().endsWith('/api/v2/search/installPlugin')) installs.push(new URLSearchParams(r.postData()).get('sources'));
  });
  await page.locator('[data-view=torrents]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  server?.close();
});

const plugins = () => engine.get('search/plugins');
const toast = (text) => page.locator('[data-toast]', { hasText: text });
const rowNames = () => page.locator('[data-result-name]').allTextContents();
const row = (name) => page.locator('[data-result]', { has: page.locator('[data-result-name]', { hasText: name }) });
const showView = async (id) => {
  await page.locator(`[data-view=${id}]`).click();
  if (id === 'search') await page.locator('[data-search-view]').waitFor();
};

async function download(name) {
  await row(name).hover();
  await row(name).locator('[data-result-download]').click();
}

/** The other way to download: a double click on the row's name. */
const downloadByDoubleClick = (name) => row(name).locator('[data-result-name]').dblclick();

test('an empty engine gets the shipped plugins: the preparing text, then the view', async () => {
  assert.deepEqual(await plugins(), []);
  // The shell's list arrives after the page's sign-in check found none.
  await page.evaluate((p) => { window.__KIVO_PLUGINS__ = [p]; }, TEST_PLUGIN);
  await page.keyboard.press('Control+f');
  await page.locator('[data-search-preparing]', { hasText: '검색 엔진 준비 중…' }).waitFor();
  await page.locator('[data-search-empty]', { hasText: 'No results' }).waitFor({ timeout: 60000 });
  assert.equal(await page.locator('[data-search-no-plugins]').count(), 0);
  assert.deepEqual((await plugins()).map((p) => [p.name, p.enabled]), [[TEST_PLUGIN_NAME, true]]);
});

test('a disabled plugin is enabled again when the view opens', async () => {
  await showView('torrents');
  await engine.post('search/enablePlugin', { names: TEST_PLUGIN_NAME, enable: 'false' });
  assert.equal((await plugins())[0].enabled, false);
  await showView('search');
  await engine.waitFor(async () => (await plugins())[0].enabled === true, { what: 'the plugin enabled' });
});

test('a search lists the rows by seeds, as text; filter and "Seeded only" change the count', async () => {
  await page.locator('[data-search-query]').fill('  birds  ');
  await page.locator('[data-search-query]').press('Enter');
  await page.locator('[data-search-stop]').waitFor();
  await page.locator('[data-search-reset]').waitFor({ timeout: 30000 });
  assert.equal(await page.locator('[data-search-running]').count(), 0);
  assert.deepEqual(await rowNames(), [
    'Kestrel Live <b>FLAC</b> & <img src=x onerror=alert(1)>',
    'Osprey Field Recordings',
    'Swift Duplicate One',
    'Heron Documentary',
    'Script Link',
    'File Link',
    'Swift Duplicate Two',
    'Wren Odd Numbers',
  ]);
  assert.equal(await page.locator('[data-results] img, [data-results] b').count(), 0);
  assert.equal(await page.locator('[data-results-count]').textContent(), '8 results');
  assert.equal(await row('Osprey').locator('[data-result-site]').textContent(), 'search.example.org');
  assert.equal(await row('Osprey').locator('[data-result-date]').textContent(), '-');
  assert.equal((await row('Wren').locator('[data-result-seeds]').textContent()).trim(), '-1');

  await page.locator('[data-results-filter]').fill('SWIFT');
  assert.equal(await page.locator('[data-results-count]').textContent(), '2 results');
  await page.locator('[data-hide-dead]').check();
  assert.equal(await page.locator('[data-results-count]').textContent(), '1 results');
  assert.deepEqual(await rowNames(), ['Swift Duplicate One']);
  await page.locator('[data-results-filter]').fill('no such thing');
  await page.locator('[data-no-match]', { hasText: 'No matching results' }).waitFor();
  await page.locator('[data-results-filter]').fill('');
  await page.locator('[data-hide-dead]').uncheck();

  await page.locator('[data-sort=name]').click();
  assert.match(await page.locator('[data-sort=name]').textContent(), /^\s*Name\s*▴\s*$/);
  assert.equal((await rowNames())[0], 'File Link');
  await page.locator('[data-sort=seeds]').click();
  assert.equal((await rowNames())[0], 'Kestrel Live <b>FLAC</b> & <img src=x onerror=alert(1)>');
  // Two rows share a link: no keyed-list failure.
  assert.deepEqual(browser.errors, []);
});

test('a magnet row goes straight to the engine: "Sent to downloads"', async () => {
  await download('Kestrel');
  await toast('Sent to downloads').waitFor();
  await engine.waitFor(async () => (await engine.torrents()).some((t) => t.hash === MAGNET_HASH), { what: 'the magnet' });
  await page.locator('[data-toast-close]').first().click().catch(() => {});
});

test('a .torrent link arrives within 6 s and nothing is opened', async () => {
  const before = opened.length;
  // The magnet's toast may still be closing: this link's toast is the next one.
  await page.waitForFunction(() => document.querySelectorAll('[data-toast]').length === 0);
  await download('Osprey');
  await toast('Sent to downloads').waitFor({ timeout: 7000 });
  assert.ok((await engine.torrents()).some((t) => t.name === 'osprey-field-recordings.bin'));
  assert.equal(opened.length, before);
});

test('a page-only link is opened in the browser after the wait, with an info toast', async () => {
  const started = Date.now();
  const popup = browser.context.waitForEvent('page', { timeout: 12000 });
  await download('Heron');
  await page.locator('[data-toast=info]', { hasText: 'Opened the result page in your browser' }).waitFor({ timeout: 10000 });
  await (await popup).waitForURL(`${server.base}/page/heron.html`);
  assert.ok(Date.now() - started >= 5500, 'the page is opened only after the wait');
  assert.equal(opened.length, 1);
});

test('a javascript: or file: link is never opened or run', async () => {
  for (const name of ['Script Link', 'File Link']) {
    await downloadByDoubleClick(name);
    await toast('Something went wrong').first().waitFor();
  }
  await page.waitForTimeout(500);
  assert.equal(opened.length, 1);
  assert.deepEqual(dialogs, []);
});

test('a new search replaces the results; one with no answer says "No results"', async () => {
  await page.locator('[data-search-query]').fill('nothing here');
  await page.locator('[data-search-go]').click();
  await page.locator('[data-search-reset]').waitFor({ timeout: 30000 });
  await page.locator('[data-search-empty]', { hasText: 'No results' }).waitFor();
  await page.locator('[data-search-reset]').click();
  assert.equal(await page.locator('[data-search-query]').inputValue(), '');
  assert.equal(await page.locator('[data-search-reset]').count(), 0);
});

test('the manager sends "a,b" in one request and counts only the plugin that appeared', async () => {
  await page.locator('[data-plugin-toggle]').click();
  await page.locator(`[data-plugin=${TEST_PLUGIN_NAME}]`).waitFor();
  assert.equal(await page.locator('[data-plugins-heading]').textContent().then((t) => t.trim()), 'Installed sources · 1');
  installs.length = 0;
  const good = `${server.base}/plugins/kivoextra1.py`;
  const broken = `${server.base}/plugins/broken.py`;
  await page.locator('[data-plugin-urls]').fill(`${good},${broken}`);
  await page.locator('[data-plugin-urls]').press('Control+Enter');
  await toast('Added 1 source(s)').waitFor({ timeout: 20000 });
  assert.deepEqual(installs, [`${good}|${broken}`]);
  assert.equal(await page.locator('[data-plugin-urls]').inputValue(), '');
  await page.locator('[data-plugin=kivoextra1]').waitFor();

  await page.locator('[data-plugin-urls]').fill(broken);
  await page.locator('[data-plugin-add]').click();
  await toast("Couldn't add the plugin").waitFor({ timeout: 20000 });
  assert.deepEqual((await plugins()).map((p) => p.name).sort(), ['kivoextra1', TEST_PLUGIN_NAME]);
});

test('outside the shell a dropped .py cannot be saved; other files are ignored', async () => {
  const drop = (name) => page.locator('[data-plugin-drop]').evaluate((el, n) => {
    const data = new DataTransfer();
    data.items.add(new File(['#VERSION: 1.00\n'], n));
    el.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, name);
  const failures = () => toast("Couldn't add the plugin").count();
  await page.locator('[data-toast-close]').evaluateAll((els) => els.forEach((e) => e.click()));
  await page.waitForTimeout(300);
  const before = await failures();
  await drop('notes.txt');
  await page.waitForTimeout(300);
  assert.equal(await failures(), before);
  await drop('extra.PY');
  await page.waitForFunction((n) => document.querySelectorAll('[data-toast]').length > n, before);
  assert.equal(await failures(), before + 1);
});

test('removing a plugin takes it off the engine and the list', async () => {
  await page.locator('[data-plugin=kivoextra1] [data-plugin-remove]').click();
  await page.locator('[data-plugin=kivoextra1]').waitFor({ state: 'detached' });
  assert.deepEqual((await plugins()).map((p) => p.name), [TEST_PLUGIN_NAME]);
  await page.locator('[data-plugin-close]').click();
  await page.locator('[data-search-empty]').waitFor();
});

test('with no python on the engine\'s path the view says search needs plugins', async () => {
  await browser.close();
  await engine.dispose();
  const bin = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-nopython-'));
  try {
    engine = await startEngine({ env: { PATH: bin, KIVO_SEARCH_SERVER: server.base } });
    await engine.post('search/installPlugin', { sources: TEST_PLUGIN }).catch(() => {});
    browser = await openPage();
    page = browser.page;
    await page.locator('[data-view=torrents]').waitFor();
    await showView('search');
    await page.locator('[data-search-no-plugins]', {
      hasText: 'Search needs plugins and Python 3 installed on the engine machine.',
    }).waitFor({ timeout: 30000 });
  } finally {
    rmSync(bin, { recursive: true, force: true });
  }
});
