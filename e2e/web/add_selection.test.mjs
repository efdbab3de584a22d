// Unticked files of a .torrent never download: the add dialog's file choice against the real
// engine, for file lists whose names the engine writes otherwise than the torrent does.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

const STOPPED = ['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP'];
const PIECE = 16384;

let engine;
let browser;
let page;
let scratch;

/** Bencodes numbers, texts, Buffers, lists and objects (keys sorted, as the format wants). */
function bencode(v) {
  if (typeof v === 'number') return Buffer.from(`i${v}e`);
  if (typeof v === 'string') v = Buffer.from(v);
  if (Buffer.isBuffer(v)) return Buffer.concat([Buffer.from(`${v.length}:`), v]);
  if (Array.isArray(v)) return Buffer.concat([Buffer.from('l'), ...v.map(bencode), Buffer.from('e')]);
  const keys = Object.keys(v).sort();
  return Buffer.concat([Buffer.from('d'), ...keys.flatMap((k) => [bencode(k), bencode(v[k])]), Buffer.from('e')]);
}

/** Writes a multi-file .torrent; `files` are [path elements, length, attr?]. Its data never exists. */
function writeTorrent(name, files) {
  const total = files.reduce((sum, [, length]) => sum + length, 0);
  const info = {
    name,
    'piece length': PIECE,
    pieces: randomBytes(20 * Math.ceil(total / PIECE)),
    files: files.map(([p, length, attr]) => ({ length, path: p, ...(attr ? { attr } : {}) })),
  };
  const file = path.join(scratch, `${name}.torrent`);
  writeFileSync(file, bencode({ info }));
  return file;
}

before(async () => {
  engine = await startEngine();
  scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-selection-'));
  browser = await openPage();
  page = browser.page;
  await page.locator('[data-tool=add]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

afterEach(async () => {
  await page.unrouteAll();
  await engine.post('torrents/delete', { hashes: 'all', deleteFiles: 'true' });
  await engine.waitFor(async () => (await engine.torrents()).length === 0, { what: 'an empty engine' });
  await engine.post('app/setPreferences', { json: JSON.stringify({ torrent_content_layout: 'Original' }) });
  for (const close of await page.locator('[data-toast-close]').all()) await close.click();
});

const dialog = () => page.locator('[data-add-dialog]');

/** Adds the .torrent through the dialog with the boxes at `unticked` cleared; returns the new torrent. */
async function addWithout(file, unticked) {
  await page.locator('[data-tool=add]').click();
  await dialog().locator('[data-file-chooser]').setInputFiles(file);
  const boxes = dialog().locator('[data-add-entry] input[type=checkbox]');
  await boxes.first().waitFor();
  for (const i of unticked) await boxes.nth(i).uncheck();
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 20000 });
  return engine.waitFor(async () => (await engine.torrents())[0], { what: 'the added torrent' });
}

const CASES = [
  ['two files with the same name', [[['a.txt'], 1000], [['a.txt'], 2000], [['b.txt'], 3000]], [0, 1]],
  ['a ".." path element', [[['..', 'up.txt'], 1000], [['x', 'y.txt'], 2000], [['z.txt'], 3000]], [0]],
  ['a "/" inside a path element', [[['a/b.txt'], 1000], [['c.txt'], 2000]], [0]],
  ['padding between the files', [[['a.bin'], 1000], [['.pad', '15384'], 15384, 'p'], [['b.bin'], 2000], [['c.bin'], 3000]], [1]],
  ['the engine set to "no subfolder"', [[['d', 'one.txt'], 1000], [['two.txt'], 2000], [['three.txt'], 3000]], [0, 2], 'NoSubfolder'],
];

for (const [label, files, unticked, layout] of CASES) {
  test(`unticked files get priority 0 with ${label}`, async () => {
    if (layout) await engine.post('app/setPreferences', { json: JSON.stringify({ torrent_content_layout: layout }) });
    const name = `case-${CASES.findIndex((c) => c[0] === label)}`;
    const torrent = await addWithout(writeTorrent(name, files), unticked);
    const real = files.filter(([, , attr]) => attr !== 'p');
    const listed = await engine.waitFor(async () => {
      const list = await engine.get('torrents/files', { hash: torrent.hash });
      return list.length === real.length && list.some((f) => f.priority === 0) && list;
    }, { what: 'the file priorities' });
    assert.deepEqual(
      listed.map((f) => [f.size, f.priority]),
      real.map(([, length], i) => [length, unticked.includes(i) ? 0 : 1]),
    );
    await engine.waitFor(async () => !STOPPED.includes((await engine.torrents())[0].state), { what: 'the torrent started' });
  });
}

test('a torrent whose file list cannot be matched stays stopped with all files, and the user is told', async () => {
  // The engine's file list never reaches the page.
  await page.route('**/api/v2/torrents/files*', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '[]' }));
  const torrent = await addWithout(writeTorrent('unmatched', [[['a'], 1000], [['b'], 2000]]), [1]);
  await page.locator('[data-toast=error]', { hasText: "Couldn't apply your file choice" }).waitFor({ timeout: 15000 });
  assert.match(await page.locator('[data-toast=error]').innerText(), /unmatched/);
  const state = (await engine.torrents())[0].state;
  assert.ok(STOPPED.includes(state), state);
  const list = await engine.get('torrents/files', { hash: torrent.hash });
  assert.deepEqual(list.map((f) => f.priority), [1, 1]);
});
