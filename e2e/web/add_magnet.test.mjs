// A magnet with file selection, fetched over loopback from a second engine that seeds it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { Seeder, peerSettings } from '../lib/seeder.mjs';
import { freePort } from '../lib/ports.mjs';

const SIZES = { 'e1.bin': 3 << 20, 'e2.bin': 2 << 20, 'extras/e3.bin': 1 << 20 };

let seeder;
let engine;
let browser;
let page;
let seeded;

before(async () => {
  const seedPort = await freePort();
  let leechPort = await freePort();
  while (leechPort === seedPort) leechPort = await freePort();
  seeder = await new Seeder({ torrentPort: seedPort, webPort: await freePort() }).start();
  seeded = await seeder.seed('show', SIZES);
  engine = await startEngine({ settings: peerSettings(leechPort) });
  browser = await openPage();
  page = browser.page;
  await page.evaluate(() => localStorage.setItem('kivo.prefs', JSON.stringify({ magnetSelectFiles: true })));
  await page.reload();
  await page.locator('[data-tool=add]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  await seeder?.dispose();
});

/** Adds the magnet of a seeded torrent through the add dialog; the magnet dialog, waiting for metadata. */
async function submitMagnet(hash, name) {
  await page.locator('[data-tool=add]').click();
  await page.locator('[data-add-dialog] [data-links]').fill(seeder.magnet(hash, name, { peer: false }));
  await page.locator('[data-add-dialog] [data-dialog-ok]').click();
  const magnet = page.locator('[data-magnet-dialog]');
  await magnet.locator('[data-waiting]').waitFor({ timeout: 15000 });
  return magnet;
}

/**
 * Tells the engine where the seed is. Named to the engine, the seed is met at once; one named in
 * the link is at times met only after half a minute.
 */
const meetSeed = (hash) => engine.post('torrents/addPeers', { hashes: hash, peers: `127.0.0.1:${seeder.torrentPort}` });

test('the magnet dialog fetches the file list, and an unticked file stays at priority 0 while the rest completes', async () => {
  const { hash, name, files } = seeded;
  const magnet = await submitMagnet(hash, name);
  assert.match(await magnet.locator('[data-waiting]').textContent(), /Fetching magnet metadata…/);
  await page.locator('[data-add-dialog]').waitFor({ state: 'detached' });

  // Only now does the engine learn where the seed is.
  await meetSeed(hash);
  await magnet.locator('[data-files]').waitFor({ timeout: 30000 });
  assert.equal(await magnet.locator('[data-files] input[type=checkbox]:checked').count(), 3);
  await magnet.locator('[data-file-path="show/e2.bin"]').uncheck();
  await magnet.locator('[data-download]').click();
  await magnet.waitFor({ state: 'detached', timeout: 10000 });

  const prio = await engine.get('torrents/files', { hash });
  assert.deepEqual(prio.map((f) => [f.name, f.priority]).sort(), [
    ['show/e1.bin', 1], ['show/e2.bin', 0], ['show/extras/e3.bin', 1],
  ]);
  await engine.waitFor(async () => {
    const list = await engine.get('torrents/files', { hash });
    return list.filter((f) => f.priority > 0).every((f) => f.progress === 1);
  }, { timeoutMs: 60000, intervalMs: 250, what: 'the wanted files to complete' });
  const t = (await engine.torrents()).find((x) => x.hash === hash);
  for (const rel of ['e1.bin', 'extras/e3.bin']) {
    const got = readFileSync(path.join(t.save_path, name, rel));
    assert.ok(got.equals(files[rel]), `${rel} differs from the seed`);
  }
});

test('with the engine adding new torrents stopped, the magnet dialog still gets the file list, and the torrent ends stopped', async () => {
  const { hash, name } = await seeder.seed('album', { 'a1.bin': 1 << 20, 'a2.bin': 1 << 20 });
  await engine.post('app/setPreferences', { json: JSON.stringify({ start_paused_enabled: true }) });
  try {
    const magnet = await submitMagnet(hash, name);
    await meetSeed(hash);
    await magnet.locator('[data-files]').waitFor({ timeout: 30000 });
    await magnet.locator('[data-file-path="album/a2.bin"]').uncheck();
    await magnet.locator('[data-download]').click();
    await magnet.waitFor({ state: 'detached', timeout: 10000 });
    const prio = await engine.get('torrents/files', { hash });
    assert.deepEqual(prio.map((f) => [f.name, f.priority]).sort(), [['album/a1.bin', 1], ['album/a2.bin', 0]]);
    await engine.waitFor(async () => /^(stopped|paused)/.test((await engine.torrents({ hashes: hash }))[0].state), { what: 'the torrent stopped' });
  } finally {
    await engine.post('app/setPreferences', { json: JSON.stringify({ start_paused_enabled: false }) });
  }
});

test('a magnet with two of six files ticked downloads nothing before the choice: the unticked files never reach the disk', async () => {
  // Large enough that a torrent left running after its metadata writes some of every file.
  const sizes = Object.fromEntries(Array.from({ length: 6 }, (_, i) => [`s${i + 1}.bin`, (6 << 20) + 4099 * i]));
  const { hash, name, files } = await seeder.seed('six', sizes);
  // The page learns of the file list only once the engine has settled what it does with the
  // metadata: stops there, or goes on downloading.
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/v2/torrents/files*', async (route) => { await held; await route.continue(); });
  try {
    await submitMagnet(hash, name);
    await meetSeed(hash);
    const settled = await engine.waitFor(async () => {
      const [t] = await engine.torrents({ hashes: hash });
      const listed = (await engine.get('torrents/files', { hash }).catch(() => [])).length > 0;
      return listed && (t.downloaded > 0 || /^(paused|stopped)DL$/.test(t.state)) && t;
    }, { timeoutMs: 30000, intervalMs: 100, what: 'the metadata, then a stop or a download' });
    assert.deepEqual([settled.state, settled.downloaded], ['pausedDL', 0]);
  } finally {
    release();
    await page.unrouteAll({ behavior: 'wait' });
  }
  const magnet = page.locator('[data-magnet-dialog]');
  await magnet.locator('[data-files]').waitFor({ timeout: 30000 });

  const ticked = ['s2.bin', 's5.bin'];
  const unticked = Object.keys(sizes).filter((f) => !ticked.includes(f));
  for (const f of unticked) await magnet.locator(`[data-file-path="${name}/${f}"]`).uncheck();
  await magnet.locator('[data-download]').click();
  await magnet.waitFor({ state: 'detached', timeout: 10000 });

  await engine.waitFor(async () => {
    const wanted = (await engine.get('torrents/files', { hash })).filter((f) => f.priority > 0);
    return wanted.length === ticked.length && wanted.every((f) => f.progress === 1);
  }, { timeoutMs: 60000, intervalMs: 250, what: 'the ticked files to complete' });
  const t = (await engine.torrents({ hashes: hash }))[0];
  for (const f of ticked) {
    assert.ok(readFileSync(path.join(t.save_path, name, f)).equals(files[f]), `${f} differs from the seed`);
  }
  for (const f of unticked) {
    const where = path.join(t.save_path, name, f);
    const size = existsSync(where) ? statSync(where).size : 0;
    assert.equal(size, 0, `${f} is on disk with ${size} bytes`);
  }
});
