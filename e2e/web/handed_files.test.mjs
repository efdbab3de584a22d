// The shell's .torrent records in Chromium against the real engine, as the page in Kivo's window takes
// them: each file goes to the engine once, through the page's worker. A record whose torrent the
// engine lists already (handed over again by a start after a Kivo that ended before the page
// acknowledged it) is acknowledged without an error; only a real refusal shows one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { bencode } from '../lib/bencode.mjs';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { asInShell } from '../lib/fake_shell.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');

// A hybrid torrent made here, which the engine first knows by the magnet link of its v1 hash: it
// lists it under that hash, not under the v2 one it lists hybrids by.
function hybridTorrent() {
  const length = 1000;
  const info = {
    'file tree': { 'hybrid-by-link.bin': { '': { length, 'pieces root': randomBytes(32) } } },
    length,
    'meta version': 2,
    name: 'hybrid-by-link.bin',
    'piece length': 16384,
    pieces: randomBytes(20),
  };
  return { bytes: bencode({ info }), v1: createHash('sha1').update(bencode(info)).digest('hex') };
}

let engine;
let browser;
let scratch;
const workers = [];

before(async () => {
  engine = await startEngine();
  scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-handed-'));
  browser = await openPage(null);
  await asInShell(browser);
  browser.page.on('worker', (w) => workers.push(w.url()));
  // Every toast the page shows, noted the moment it shows.
  await browser.page.addInitScript(() => {
    window.__toasts = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          const toast = node instanceof Element && (node.matches('[data-toast]') ? node : node.querySelector('[data-toast]'));
          if (toast) window.__toasts.push(toast.textContent.replace(/\s+/g, ' ').trim());
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
  // Not waiting for the load event: the page's first command to the shell is a navigation that the
  // browser driver would wait for.
  await browser.page.goto(engine.url + '/', { waitUntil: 'commit' });
  await browser.page.locator('[data-tool=add]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('records whose torrents the engine holds already are acknowledged without an error, each torrent once', async () => {
  const { page } = browser;
  const linked = hybridTorrent();
  await engine.post('torrents/add', { urls: `magnet:?xt=urn:btih:${linked.v1}`, stopped: 'true', paused: 'true' });
  const held = [
    ['a v1 torrent', readFileSync(path.join(FIXTURES, 'sample-album.torrent'))],
    ['a hybrid torrent', readFileSync(path.join(FIXTURES, 'hybrid-album.torrent'))],
    ['a v2-only torrent', readFileSync(path.join(FIXTURES, 'v2-album.torrent'))],
  ];
  for (const [i, [, bytes]] of held.entries()) {
    const file = path.join(scratch, `held-${i}.torrent`);
    writeFileSync(file, bytes);
    await engine.addTorrentFile(file, { stopped: 'true', paused: 'true' });
  }
  held.push(['a hybrid torrent the engine knows by its v1 link', linked.bytes]);
  await engine.waitFor(async () => (await engine.torrents()).length === held.length, { what: 'the torrents already there' });

  const fresh = makeTorrent(scratch, 'fresh.bin');
  const records = [
    ...held.map(([label, bytes], i) => ({ id: `held-${i}`, kind: 'file', name: `${label}.torrent`, dataBase64: bytes.toString('base64') })),
    { id: 'fresh', kind: 'file', name: 'fresh.torrent', dataBase64: readFileSync(fresh.torrent).toString('base64') },
    { id: 'junk', kind: 'file', name: 'junk.torrent', dataBase64: Buffer.from('not a torrent').toString('base64') },
  ];
  await page.evaluate((r) => (window.__KIVO_ADDS__ ??= []).push(...r), records);

  const acknowledged = () =>
    page.evaluate(() => window.__commands.filter((c) => c.startsWith('kivo-added:')).flatMap((c) => c.split(':')[2].split(',')));
  await engine.waitFor(async () => (await acknowledged()).length >= records.length, { timeoutMs: 30000, what: 'every record acknowledged' });
  assert.deepEqual((await acknowledged()).sort(), records.map((r) => r.id).sort());
  const after = await engine.torrents();
  assert.equal(after.length, held.length + 1, 'only the fresh torrent is new');
  assert.ok(after.some((t) => t.name === fresh.name));
  // One drain period more: no toast comes late.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const toasts = await page.evaluate(() => window.__toasts);
  // The engine refuses the junk as no torrent (415), the others as known ("Fails."): one error shows.
  assert.deepEqual(toasts, ['Something went wrong Unsupported Media Type']);
  assert.ok(workers.some((url) => /file_add_worker/.test(url)), `the files went through the worker: ${JSON.stringify(workers)}`);
});
