// The detail panel in Chromium against the real engine, with a second engine seeding over loopback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeTorrent, startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { freePort } from '../lib/ports.mjs';
import { Seeder, peerSettings } from '../lib/seeder.mjs';

let engine;
let seeder;
let seedPort;
let files;
let album;

const TRACKER = 'http://127.0.0.1:9/announce';
const row = (page, name) => page.locator('tbody tr[data-hash]', { hasText: name });
const panel = (page) => page.locator('[data-detail-panel]');
const tab = (page, id) => page.locator(`[data-detail-panel] [data-tab-button="${id}"]`);

/** A folder torrent whose data is complete on disk: { hash, name }. */
async function addAlbum() {
  const root = path.join(files, 'album');
  mkdirSync(root, { recursive: true });
  writeFileSync(path.join(root, 'one.flac'), Buffer.alloc(48 * 1024, 1));
  writeFileSync(path.join(root, 'two.flac'), Buffer.alloc(40 * 1024, 2));
  const torrent = path.join(files, 'album.torrent');
  execFileSync('mktorrent', ['-a', TRACKER, '-l', '15', '-o', torrent, root], { stdio: 'ignore' });
  await engine.addTorrentFile(torrent, { savepath: files });
  const t = await engine.waitFor(async () => (await engine.torrents()).find((x) => x.name === 'album' && x.progress === 1), {
    timeoutMs: 20000,
    what: 'the album checked',
  });
  return { hash: t.hash, name: 'album' };
}

async function openDetail(name) {
  const p = await openPage();
  await row(p.page, name).click({ timeout: 15000 });
  await p.page.locator('[data-detail-name]', { hasText: name }).waitFor();
  return p;
}

const realTrackers = async (hash) =>
  (await engine.get('torrents/trackers', { hash })).filter((t) => t.tier !== -1).map((t) => t.url);

before(async () => {
  seedPort = await freePort();
  let leechPort = await freePort();
  while (leechPort === seedPort) leechPort = await freePort();
  seeder = await new Seeder({ torrentPort: seedPort, webPort: await freePort() }).start();
  engine = await startEngine({ settings: peerSettings(leechPort) });
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-detail-'));
  album = await addAlbum();
});

after(async () => {
  await engine?.dispose();
  await seeder?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('Files: skipping a file sets priority 0 and dims its row; including it sets 1 again', async () => {
  const { page, close } = await openDetail('album');
  try {
    await tab(page, 'files').click();
    const file = page.locator('[data-file="album/two.flac"]');
    await file.waitFor();
    assert.equal((await file.locator('[data-file-toggle]').textContent()).trim(), '✓');
    const priority = async () => (await engine.get('torrents/files', { hash: album.hash })).find((f) => f.name === 'album/two.flac').priority;

    await file.locator('[data-file-toggle]').click();
    await engine.waitFor(async () => (await priority()) === 0, { what: 'priority 0' });
    await page.waitForFunction(() => document.querySelector('[data-file="album/two.flac"]').dataset.priority === '0');
    assert.equal((await file.locator('[data-file-toggle]').textContent()).trim(), '○');
    assert.equal(await file.getAttribute('title'), "File isn't downloaded yet");

    await file.locator('[data-file-toggle]').click();
    await engine.waitFor(async () => (await priority()) === 1, { what: 'priority 1' });
    await page.waitForFunction(() => document.querySelector('[data-file="album/two.flac"]').dataset.priority === '1');

    // A finished file opens only inside the desktop app.
    await page.locator('[data-file="album/one.flac"]').dblclick();
    await page.locator('[data-toast]', { hasText: 'Available in the desktop app' }).waitFor();
  } finally {
    await close();
  }
});

test('the tracker editor saves one removal and one addition; Remove all keeps DHT, PeX and LSD', async () => {
  const extra = 'udp://127.0.0.1:10/announce';
  const added = 'http://127.0.0.1:11/announce';
  await engine.post('torrents/addTrackers', { hash: album.hash, urls: extra });
  const { page, close } = await openDetail('album');
  try {
    await tab(page, 'trackers').click();
    await page.locator(`[data-tracker="${extra}"]`).waitFor();
    await page.locator('[data-tracker-edit]').click();
    const editor = page.locator('[data-tracker-editor]');
    const text = editor.locator('[data-tracker-text]');
    assert.equal(await text.inputValue(), `${TRACKER}\n${extra}`);
    assert.ok(await text.evaluate((el) => el === document.activeElement), 'the text takes the focus');
    await text.fill(`${TRACKER}\n\n${added}\n${added}\n`);
    assert.equal(await editor.locator('[data-count]').textContent(), '2 trackers');
    await text.press('Control+Enter');
    await editor.waitFor({ state: 'detached' });
    await page.locator('[data-toast]', { hasText: '1 added · 1 removed' }).waitFor();
    assert.deepEqual((await realTrackers(album.hash)).sort(), [TRACKER, added].sort());
    await page.locator(`[data-tracker="${added}"]`).waitFor();

    // A typo the engine took is still a tracker of the torrent: listed, and removable.
    await page.locator('[data-tracker-input]').fill('notaurl');
    await page.locator('[data-tracker-add]').click();
    const typo = page.locator('[data-tracker="notaurl"]');
    await typo.waitFor();
    assert.equal(await page.locator('[data-tracker-input]').inputValue(), '');
    await typo.locator('[data-tracker-remove]').click();
    await typo.waitFor({ state: 'detached' });
    await engine.waitFor(async () => !(await realTrackers(album.hash)).includes('notaurl'), { what: 'the typo removed' });

    assert.equal(await page.locator('[data-tracker="** [DHT] **"] [data-tracker-remove]').count(), 0);
    await page.locator('[data-tracker-remove-all]').click();
    await engine.waitFor(async () => (await realTrackers(album.hash)).length === 0, { what: 'no real trackers' });
    await page.waitForFunction(() => document.querySelectorAll('[data-tracker]').length === 3);
    assert.deepEqual(await page.locator('[data-tracker]').evaluateAll((rows) => rows.map((r) => r.dataset.tracker)), [
      '** [DHT] **',
      '** [PeX] **',
      '** [LSD] **',
    ]);
  } finally {
    await close();
    await engine.post('torrents/addTrackers', { hash: album.hash, urls: TRACKER });
  }
});

test('Peers shows the seeding engine on 127.0.0.1 with its client', async () => {
  const seeded = await seeder.seed('film', { 'film.mkv': 8 * 1024 * 1024 });
  const empty = mkdtempSync(path.join(files, 'leech-'));
  // Slow, so the two stay connected while the panel looks.
  await engine.addTorrentFile(seeded.torrent, { savepath: empty, dlLimit: 16384 });
  await engine.waitFor(async () => (await engine.torrents({ hashes: seeded.hash })).length === 1, { what: 'the film added' });
  await engine.post('torrents/addPeers', { hashes: seeded.hash, peers: `127.0.0.1:${seedPort}` });
  const { page, close } = await openDetail('film');
  try {
    await tab(page, 'peers').click();
    const peer = page.locator('[data-peer="127.0.0.1"]');
    await peer.waitFor({ timeout: 30000 });
    // A peer is listed before its handshake names the client; a later poll fills it in.
    await page.waitForFunction(
      () => /qBittorrent/.test(document.querySelector('[data-peer="127.0.0.1"] [data-client]')?.textContent ?? ''),
      null, { timeout: 30000 });
    assert.match(await peer.textContent(), /^\s*127\.0\.0\.1/);
  } finally {
    await close();
    await engine.post('torrents/delete', { hashes: seeded.hash, deleteFiles: 'true' });
  }
});

test('only the current tab is fetched, and a hidden panel fetches nothing', async () => {
  const { page, close } = await openDetail('album');
  const seen = [];
  page.on('request', (r) => {
    const m = /api\/v2\/(torrents\/(properties|files|trackers)|sync\/torrentPeers)/.exec(r.url());
    if (m) seen.push(m[1]);
  });
  try {
    await page.locator('[data-detail-panel] [data-tab-content="general"]').waitFor();
    await tab(page, 'peers').click();
    await page.waitForTimeout(500);
    seen.length = 0;
    await tab(page, 'files').click();
    await page.waitForTimeout(3600);
    assert.ok(seen.length >= 2, `files again after 3 s: ${seen}`);
    assert.deepEqual([...new Set(seen)], ['torrents/files']);

    // Ctrl-clicking another row changes the selection, not the torrent shown.
    await page.locator('tbody tr[data-hash]').first().click({ modifiers: ['Control'] });
    assert.equal(await page.locator('[data-detail-name]').textContent(), 'album');

    await page.locator('[data-detail-hide]').click();
    await panel(page).waitFor({ state: 'detached' });
    seen.length = 0;
    await page.waitForTimeout(4000);
    assert.deepEqual(seen, []);
    assert.equal(await page.evaluate(() => localStorage.getItem('kivo.detailPanel')), 'false');
    await page.locator('[data-tool="details"]').click();
    await panel(page).waitFor();
  } finally {
    await close();
  }
});

test('dragging the panel’s edge up by 100 px from 256 gives 356, kept for the next start', async () => {
  const { page, close } = await openDetail('album');
  try {
    const height = async () => Math.round((await panel(page).boundingBox()).height);
    assert.equal(await height(), 256);
    const handle = await page.locator('[data-detail-resize]').boundingBox();
    const x = handle.x + handle.width / 2;
    const y = handle.y + handle.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 100, { steps: 4 });
    await page.mouse.up();
    assert.equal(await height(), 356);
    assert.equal(await page.evaluate(() => localStorage.getItem('kivo.detailHeight')), '356');
    await page.reload();
    await panel(page).waitFor();
    assert.equal(await height(), 356);
  } finally {
    await close();
  }
});

test('a torrent renamed in the engine takes its new name in the panel and in its row', async () => {
  const made = makeTorrent(mkdtempSync(path.join(files, 'rename-')), 'before-rename.bin');
  await engine.addTorrentFile(made.torrent, { savepath: made.dataDir, paused: 'true', stopped: 'true' });
  const { hash } = await engine.waitFor(async () => (await engine.torrents()).find((t) => t.name === made.name), { what: 'the torrent' });
  const { page, close } = await openDetail(made.name);
  try {
    await engine.post('torrents/rename', { hash, name: 'after-rename' });
    await page.locator('[data-detail-name]', { hasText: 'after-rename' }).waitFor({ timeout: 10000 });
    assert.equal(await row(page, 'after-rename').getAttribute('data-hash'), hash);
  } finally {
    await close();
    await engine.post('torrents/delete', { hashes: hash, deleteFiles: 'false' });
  }
});
