// The RSS view in Chromium against the real engine, with a local HTTP server serving a feed and its
// .torrent files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { freePort } from '../lib/ports.mjs';

// Kivo's engine profile turns both on; the engine's own defaults leave them off.
const RSS_ON = { RSS: { 'Session\\EnableProcessing': 'true', 'AutoDownloader\\EnableProcessing': 'true' } };
const BIRDS = ['kestrel-alpha.bin', 'osprey-bravo.bin', 'heron-charlie.bin'];

let engine;
let files;
let server;
let base;
let browser;
let page;
const torrents = {};
const removed = [];

function feed(title, names) {
  const items = names
    .map((name, i) => `<item><title>${name.replace('.bin', '')} &lt;b&gt;bold&lt;/b&gt;</title><guid>${name}</guid>`
      + `<pubDate>Mon, 0${i + 1} Jan 2024 10:00:00 GMT</pubDate>`
      + `<enclosure url="${base}/${name}.torrent" type="application/x-bittorrent" length="1"/></item>`)
    .join('');
  return `<?xml version="1.0"?><rss version="2.0"><channel><title>${title}</title><link>${base}/</link>`
    + `<description>d</description>${items}</channel></rss>`;
}

before(async () => {
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-rss-'));
  for (const name of BIRDS) torrents[name] = makeTorrent(files, name);
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = http.createServer((req, res) => {
    const url = new URL(req.url, base);
    if (url.pathname === '/birds.xml') return res.end(feed('Birds &lt;b&gt;Feed&lt;/b&gt;', BIRDS));
    if (url.pathname === '/other.xml') return res.end(feed('Other', []));
    if (url.pathname === '/page.html') return res.end('<!doctype html><title>no feed</title><p>just a page</p>');
    const name = url.pathname.slice(1).replace(/\.torrent$/, '');
    if (torrents[name]) return res.end(readFileSync(torrents[name].torrent));
    res.statusCode = 404;
    res.end();
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  engine = await startEngine({ settings: RSS_ON });
  browser = await openPage();
  page = browser.page;
  page.on('request', (r) => {
    if (r.url().endsWith('/api/v2/rss/removeItem')) removed.push(new URLSearchParams(r.postData()).get('path'));
  });
  await page.locator('[data-view=rss]').click();
  await page.locator('[data-rss-view]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  server?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

const feedRow = (name) => page.locator(`[data-feed="${name.replaceAll('\\', '\\\\')}"]`);
const engineNames = async () => (await engine.torrents()).map((t) => t.name).sort();
const toast = () => page.locator('[data-toast]', { hasText: 'Something went wrong' });

test('with no feeds the list says so and there are no articles', async () => {
  await page.locator('[data-no-feeds]', { hasText: 'No RSS feeds yet — add one above' }).waitFor();
  assert.equal(await page.locator('[data-article]').count(), 0);
});

test('an added feed shows with its title as text and its count, and is current', async () => {
  await page.locator('[data-feed-url]').fill(`  ${base}/birds.xml  `);
  await page.locator('[data-feed-url]').press('Enter');
  const row = feedRow('Birds <b>Feed</b>');
  await row.waitFor({ timeout: 15000 });
  assert.equal(await page.locator('[data-feed-url]').inputValue(), '');
  assert.equal(await row.getAttribute('data-current'), 'true');
  assert.equal(await row.locator('[data-feed-title]').innerText(), 'Birds <b>Feed</b>');
  assert.equal(await row.locator('[data-feed-count]').innerText(), '3');
  // The engine's order, the titles as text.
  const items = await engine.get('rss/items', { withData: 'true' });
  const order = items['Birds <b>Feed</b>'].articles.map((a) => a.title);
  assert.deepEqual([...order].sort(), ['heron-charlie <b>bold</b>', 'kestrel-alpha <b>bold</b>', 'osprey-bravo <b>bold</b>']);
  assert.deepEqual(await page.locator('[data-article-title]').allInnerTexts(), order);
  assert.equal(await page.locator('[data-articles] b').count(), 0);
  assert.match(await page.locator('[data-article="kestrel-alpha.bin"]').innerText(), /01 Jan 2024/);
});

test('Download puts the article\'s torrent in the engine', async () => {
  const article = page.locator('[data-article="kestrel-alpha.bin"]');
  await article.hover();
  await article.locator('[data-download]').click();
  await engine.waitFor(async () => (await engineNames()).includes('kestrel-alpha.bin'), { what: 'the downloaded article' });
});

test('a rule downloads the matching article, and goes again', async () => {
  await page.locator('[data-rules-toggle]').click();
  await page.locator('[data-rule-name]').fill('Ospreys');
  await page.locator('[data-rule-must-contain]').fill(' osprey ');
  await page.locator('[data-rule-must-contain]').press('Enter');
  await page.locator('[data-rule="Ospreys"]', { hasText: '"osprey"' }).waitFor();
  assert.equal(await page.locator('[data-rule-count]').innerText(), '1');
  const rule = (await engine.get('rss/rules')).Ospreys;
  assert.deepEqual([rule.enabled, rule.mustContain, rule.affectedFeeds], [true, 'osprey', [`${base}/birds.xml`]]);
  await engine.waitFor(async () => (await engineNames()).includes('osprey-bravo.bin'), { what: 'the rule\'s download', timeoutMs: 20000 });
  assert.deepEqual(await engineNames(), ['kestrel-alpha.bin', 'osprey-bravo.bin']);

  await page.locator('[data-rule="Ospreys"] [data-remove-rule]').click();
  await page.locator('[data-rule="Ospreys"]').waitFor({ state: 'detached' });
  assert.deepEqual(await engine.get('rss/rules'), {});
});

test('a duplicate feed shows the error toast and keeps the typed text', async () => {
  await page.locator('[data-feed-url]').fill(`${base}/birds.xml`);
  await page.locator('[data-add-feed]').click();
  await toast().waitFor();
  assert.equal(await page.locator('[data-feed-url]').inputValue(), `${base}/birds.xml`);
  assert.equal(await page.locator('[data-add-feed]').isDisabled(), false);
  await page.locator('[data-feed-url]').fill('');
});

test('a feed in a folder is removed by its path', async () => {
  await engine.post('rss/addFolder', { path: 'Tech' });
  await engine.post('rss/addFeed', { url: `${base}/other.xml`, path: 'Tech\\Mine' });
  // Coming back to the view loads at once.
  await page.locator('[data-view=torrents]').click();
  await page.locator('[data-view=rss]').click();
  const row = feedRow('Tech\\Mine');
  await row.waitFor();
  // The current feed is still the one chosen before.
  assert.equal(await feedRow('Birds <b>Feed</b>').getAttribute('data-current'), 'true');
  await row.hover();
  await row.locator('[data-remove-feed]').click();
  await row.waitFor({ state: 'detached' });
  assert.deepEqual(removed, ['Tech\\Mine']);
  assert.deepEqual(Object.keys(await engine.get('rss/items')).sort(), ['Birds <b>Feed</b>', 'Tech']);
  assert.deepEqual(browser.errors.filter((e) => !/409|already exists/.test(e)), []);
});

test('an address that is no feed shows the engine\'s error mark and says why, not just a count of 0', async () => {
  const url = `${base}/page.html`;
  await page.locator('[data-feed-url]').fill(url);
  await page.locator('[data-feed-url]').press('Enter');
  const row = feedRow(url);
  await row.locator('[data-feed-error]').waitFor({ timeout: 20000 });
  assert.equal((await engine.get('rss/items', { withData: 'true' }))[url].hasError, true);
  assert.match(await row.locator('button').first().getAttribute('title'), /could not read a feed at this address/);
  await row.locator('[data-feed-title]').click();
  await page.locator('[data-feed-error-line]', { hasText: 'The engine could not read a feed at this address' }).waitFor();
  // A feed that loads has no mark.
  await feedRow('Birds <b>Feed</b>').locator('[data-feed-title]').click();
  assert.equal(await feedRow('Birds <b>Feed</b>').locator('[data-feed-error]').count(), 0);
  assert.equal(await page.locator('[data-feed-error-line]').count(), 0);
  await engine.post('rss/removeItem', { path: url });
});
