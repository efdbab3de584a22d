// Adding .torrent files and links through the add dialog, in Chromium against the real engine; the
// file choice of a .torrent also for file lists whose names the engine writes otherwise.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { bencode } from '../lib/bencode.mjs';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

const FIXTURES = path.resolve(import.meta.dirname, '../fixtures');
const SAMPLE = path.join(FIXTURES, 'sample-album.torrent');
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';
const STOPPED = ['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP'];

const PIECE = 16384;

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

let engine;
let browser;
let page;
let scratch;
let requests = [];
const workers = [];

before(async () => {
  engine = await startEngine();
  scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-add-'));
  browser = await openPage();
  page = browser.page;
  page.on('worker', (w) => workers.push(w.url()));
  page.on('request', (r) => {
    const m = /\/api\/v2\/(torrents\/(?:add|files|filePrio|start|resume|stop|pause))/.exec(r.url());
    if (m) requests.push(m[1]);
  });
  await page.locator('[data-tool=add]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

afterEach(async () => {
  await engine.post('torrents/delete', { hashes: 'all', deleteFiles: 'true' });
  await engine.waitFor(async () => (await engine.torrents()).length === 0, { what: 'an empty engine' });
  await page.keyboard.press('Escape');
  await page.locator('[data-add-dialog]').waitFor({ state: 'detached' });
  requests = [];
});

const dialog = () => page.locator('[data-add-dialog]');

async function openWithFiles(...files) {
  await page.locator('[data-tool=add]').click();
  await dialog().locator('[data-file-chooser]').setInputFiles(files);
  await dialog().locator('[data-add-entry]').nth(files.length - 1).waitFor();
}

async function sampleTorrent() {
  return engine.waitFor(async () => (await engine.torrents()).find((t) => t.hash === SAMPLE_HASH), { what: 'the sample torrent' });
}

for (const stopped of [false, true]) {
  test(`a .torrent with one file unticked gets priority 0 on it and ends ${stopped ? 'stopped' : 'running'}`, async () => {
    await openWithFiles(SAMPLE);
    const entry = dialog().locator('[data-add-entry]');
    assert.equal(await entry.locator('[data-badge]').textContent(), '3/3 · 1.6 KiB');
    await entry.locator('[data-file-path="sample-album/disc1/two.txt"]').uncheck();
    if (stopped) await dialog().locator('[data-start-stopped]').check();
    await dialog().locator('[data-dialog-ok]').click();
    await dialog().waitFor({ state: 'detached', timeout: 15000 });

    const hash = (await sampleTorrent()).hash;
    const files = await engine.get('torrents/files', { hash });
    assert.deepEqual(files.map((f) => [f.name, f.priority]), [
      ['sample-album/disc1/one.txt', 1],
      ['sample-album/disc1/two.txt', 0],
      ['sample-album/readme.txt', 1],
    ]);
    const state = await engine.waitFor(async () => {
      const t = (await engine.torrents()).find((x) => x.hash === hash);
      return stopped === STOPPED.includes(t.state) && t.state;
    }, { what: `the torrent ${stopped ? 'stopped' : 'running'}` });
    assert.equal(STOPPED.includes(state), stopped);
    assert.equal(requests.filter((r) => r === 'torrents/add').length, 1);
  });
}

// Made by python3-libtorrent; the hashes are the ones the engine lists them under.
const V2_CASES = [
  ['v2-only', 'v2-album.torrent', '8eaa30bab46def6e56fe3cea0979906eb54ac37e'],
  ['hybrid v1 + v2', 'hybrid-album.torrent', 'c50095bbe3e3f454fbb6b76caabbf7ea8c246aa5'],
];

for (const [label, fixture, hash] of V2_CASES) {
  test(`a ${label} torrent lists its files with their sizes, and a file unticked there gets priority 0`, async () => {
    await openWithFiles(path.join(FIXTURES, fixture));
    const entry = dialog().locator('[data-add-entry]');
    assert.equal(await entry.locator('[data-badge]').textContent(), '4/4 · 345.9 KiB');
    const rows = await entry.locator('li').evaluateAll((lis) =>
      lis.map((li) => [li.querySelector('[data-file-path]').dataset.filePath, li.lastElementChild.textContent]));
    assert.deepEqual(rows, [
      ['v2 album/disc1/one.bin', '146.5 KiB'],
      ['v2 album/disc1/two.bin', '58.6 KiB'],
      ['v2 album/readme.txt', '1.2 KiB'],
      ['v2 album/Ärger.txt', '139.6 KiB'],
    ]);
    await entry.locator('[data-file-path="v2 album/disc1/two.bin"]').uncheck();
    await dialog().locator('[data-dialog-ok]').click();
    await dialog().waitFor({ state: 'detached', timeout: 15000 });
    const listed = await engine.waitFor(async () => {
      const list = await engine.get('torrents/files', { hash }).catch(() => []);
      return list.some((f) => f.priority === 0) && list;
    }, { what: 'the file priorities' });
    assert.deepEqual(listed.map((f) => [f.name, f.size, f.priority]), [
      ['v2 album/disc1/one.bin', 150000, 1],
      ['v2 album/disc1/two.bin', 60000, 0],
      ['v2 album/readme.txt', 1200, 1],
      ['v2 album/Ärger.txt', 143000, 1],
    ]);
  });
}

test('names with control characters are listed as the engine writes them', async () => {
  const torrent = writeTorrent('tab\tname', [[['spaces  and\ttab.txt'], 1000], [['dir\u0001', 'b.txt'], 2000]]);
  await openWithFiles(torrent);
  const entry = dialog().locator('[data-add-entry]');
  const shown = await entry.locator('[data-file-path]').evaluateAll((boxes) => boxes.map((b) => b.dataset.filePath));
  assert.deepEqual(shown, ['tab_name/spaces  and_tab.txt', 'tab_name/dir_/b.txt']);
  assert.equal(await entry.locator('[title="tab_name"]').count(), 1);
  await entry.locator('[data-file-path="tab_name/spaces  and_tab.txt"]').uncheck();
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  const added = await engine.waitFor(async () => (await engine.torrents())[0], { what: 'the added torrent' });
  assert.equal(added.name, 'tab_name');
  const files = await engine.waitFor(async () => {
    const list = await engine.get('torrents/files', { hash: added.hash });
    return list.some((f) => f.priority === 0) && list;
  }, { what: 'the file priorities' });
  assert.deepEqual(files.map((f) => [f.name, f.priority]), [[shown[0], 0], [shown[1], 1]]);
});

test('names the engine cuts or replaces are listed as it writes them, and the file unticked there gets priority 0', async () => {
  // A folder named "..", which the engine names by the SHA-1 of the info; an element past 240 bytes
  // (also of two-byte characters), cut with its extension kept; and bytes that are no UTF-8.
  const info = {
    name: '..',
    'piece length': PIECE,
    pieces: randomBytes(20),
    files: [
      { length: 1000, path: [`${'L'.repeat(300)}.txt`] },
      { length: 2000, path: [Buffer.from('bad\xff\xfe.txt', 'latin1')] },
      { length: 3000, path: [`${'é'.repeat(200)}.bin`] },
    ],
  };
  const file = path.join(scratch, 'cut-names.torrent');
  writeFileSync(file, bencode({ info }));
  const hash = createHash('sha1').update(bencode(info)).digest('hex');
  await openWithFiles(file);
  const entry = dialog().locator('[data-add-entry]');
  const shown = await entry.locator('[data-file-path]').evaluateAll((boxes) => boxes.map((b) => b.dataset.filePath));
  assert.deepEqual(shown, [`${hash}/${'L'.repeat(240)}.txt`, `${hash}/bad__.txt`, `${hash}/${'é'.repeat(120)}.bin`]);
  assert.equal(await entry.locator(`[title="${hash}"]`).count(), 1);
  await entry.locator(`[data-file-path="${shown[1]}"]`).uncheck();
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  const added = await engine.waitFor(async () => (await engine.torrents())[0], { what: 'the added torrent' });
  assert.deepEqual([added.hash, added.name], [hash, hash]);
  const files = await engine.waitFor(async () => {
    const list = await engine.get('torrents/files', { hash });
    return list.some((f) => f.priority === 0) && list;
  }, { what: 'the file priorities' });
  assert.deepEqual(files.map((f) => [f.name, f.priority]), [[shown[0], 1], [shown[1], 0], [shown[2], 1]]);
});

test('with the engine adding new torrents stopped, a .torrent with one file unticked stays stopped too', async () => {
  await engine.post('app/setPreferences', { json: JSON.stringify({ start_paused_enabled: true }) });
  try {
    await openWithFiles(SAMPLE);
    await dialog().locator('[data-add-entry] [data-file-path="sample-album/disc1/two.txt"]').uncheck();
    await dialog().locator('[data-dialog-ok]').click();
    await dialog().waitFor({ state: 'detached', timeout: 15000 });
    const hash = (await sampleTorrent()).hash;
    await engine.waitFor(async () => (await engine.get('torrents/files', { hash }))[1]?.priority === 0, { what: 'the file skipped' });
    // Time for a start that should not come.
    await new Promise((r) => setTimeout(r, 1500));
    const t = (await engine.torrents()).find((x) => x.hash === hash);
    assert.ok(STOPPED.includes(t.state), t.state);
  } finally {
    await engine.post('app/setPreferences', { json: JSON.stringify({ start_paused_enabled: false }) });
  }
});

test('a torrent added with a category and no save path goes to the category\'s folder', async () => {
  const folder = path.join(scratch, 'movies');
  await engine.post('torrents/createCategory', { category: 'Movies', savePath: folder });
  try {
    await page.locator('[data-sidebar] [data-entry="category:Movies"]').waitFor();
    await openWithFiles(SAMPLE);
    await dialog().locator('[data-category]').selectOption('Movies');
    await dialog().locator('[data-dialog-ok]').click();
    await dialog().waitFor({ state: 'detached', timeout: 15000 });
    const t = await sampleTorrent();
    assert.equal(t.category, 'Movies');
    assert.equal(t.save_path.replace(/\/$/, ''), folder);
  } finally {
    await engine.post('torrents/removeCategories', { categories: 'Movies' });
  }
});

test('a .torrent with every file ticked is sent in one add request and no file list is read', async () => {
  const saveTo = path.join(scratch, 'saved here');
  await openWithFiles(SAMPLE);
  await dialog().locator('[data-save-path]').fill(`  ${saveTo}  `);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  const t = await sampleTorrent();
  assert.ok(!STOPPED.includes(t.state), t.state);
  assert.equal(t.save_path.replace(/\/$/, ''), saveTo);
  assert.deepEqual(requests, ['torrents/add']);
});

test('outside the shell there is no Browse button, and this engine offers no upload option', async () => {
  await page.locator('[data-tool=add]').click();
  await dialog().locator('[data-start-stopped]').waitFor();
  assert.equal(await dialog().locator('[data-browse]').count(), 0);
  assert.equal(await dialog().locator('[data-upload-disabled]').count(), 0);
});

/** Drops `files` (name and bytes) on the element matching `selector`, as a file manager would. */
function dropFiles(selector, files) {
  return page.evaluate(([sel, list]) => {
    const dt = new DataTransfer();
    for (const [name, bytes] of list) dt.items.add(new File([new Uint8Array(bytes)], name));
    const target = document.querySelector(sel);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
    }
  }, [selector, files.map(([name, file]) => [name, [...readFileSync(file)]])]);
}

test('files dropped on the drop zone are listed; a drop beside it adds nothing', async () => {
  await page.locator('[data-tool=add]').click();
  await dropFiles('[data-add-dialog]', [['sample-album.torrent', SAMPLE]]);
  await page.waitForTimeout(1500);
  assert.equal(await dialog().locator('[data-add-entry]').count(), 0);
  assert.deepEqual(await engine.torrents(), []);

  await dropFiles('[data-add-dialog] [data-drop-zone]', [['notes.txt', SAMPLE], ['sample-album.torrent', SAMPLE]]);
  await dialog().locator('[data-add-entry]').waitFor();
  assert.deepEqual(await dialog().locator('[data-add-entry]').evaluateAll((els) => els.map((e) => e.dataset.addEntry)), [
    'sample-album.torrent',
  ]);
});

test('a link handed over while the dialog is open goes on a new line after the typed text', async () => {
  await page.locator('[data-tool=add]').click();
  await dialog().locator('[data-links]').fill('magnet:?xt=typed  \n');
  const link = `magnet:?xt=urn:btih:${'c'.repeat(40)}`;
  await page.evaluate((u) => (window.__KIVO_ADDS__ ??= []).push({ kind: 'url', url: u }), link);
  await page.waitForFunction((u) => document.querySelector('[data-add-dialog] [data-links]').value.endsWith(u), link);
  assert.equal(await dialog().locator('[data-links]').inputValue(), `magnet:?xt=typed\n${link}`);
});

test('lines the engine would drop are refused at the links box and nothing is sent; a bare info-hash is added', async () => {
  await page.locator('[data-tool=add]').click();
  const box = dialog().locator('[data-links]');
  const hash = 'd'.repeat(40);
  const upper = `MAGNET:?xt=urn:btih:${'e'.repeat(40)}`;
  await box.fill(`not a link\n${hash}\n${upper}\nexample.org/a.torrent\n`);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().locator('[data-note="links"]').waitFor();
  assert.equal(await box.getAttribute('aria-invalid'), 'true');
  const note = page.locator(`[id="${await box.getAttribute('aria-describedby')}"]`);
  assert.equal((await note.textContent()).trim(), `Not a magnet link or URL: not a link, ${upper}, example.org/a.torrent`);
  assert.equal(await dialog().count(), 1);
  assert.deepEqual(requests, []);
  // Typing takes the mark away, and a box of lines the engine takes is sent.
  await box.fill(hash);
  assert.equal(await box.getAttribute('aria-invalid'), null);
  assert.equal(await box.getAttribute('aria-describedby'), null);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  await engine.waitFor(async () => (await engine.torrents()).some((t) => t.hash === hash), { what: 'the torrent of the bare hash' });
});

test('a corrupt .torrent shows the parse note, and the engine refusing it keeps the dialog open', async () => {
  const corrupt = path.join(scratch, 'corrupt.torrent');
  writeFileSync(corrupt, 'd4:infod4:name3:abc6:lengthi-');
  await openWithFiles(corrupt);
  const entry = dialog().locator('[data-add-entry]');
  assert.match(await entry.locator('[data-parse-fail]').textContent(), /Couldn't read the file list/);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().locator('[data-add-error]').waitFor();
  assert.match(await dialog().locator('[data-add-error]').textContent(), /Failed to add torrent/);
  assert.equal(await entry.count(), 1);
  assert.deepEqual(requests, ['torrents/add']);
});

test('when the second of two files is refused, the first leaves the dialog, so a second try sends only the refused one', async () => {
  const corrupt = path.join(scratch, 'refused.torrent');
  writeFileSync(corrupt, 'd4:infod4:name3:abc6:lengthi-');
  await openWithFiles(SAMPLE, corrupt);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().locator('[data-add-error]').waitFor();
  await sampleTorrent();
  assert.deepEqual(await dialog().locator('[data-add-entry]').evaluateAll((els) => els.map((e) => e.dataset.addEntry)), ['refused.torrent']);
});

test('choosing the same file twice lists it once', async () => {
  await openWithFiles(SAMPLE);
  await dialog().locator('[data-file-chooser]').setInputFiles([SAMPLE]);
  await page.waitForTimeout(300);
  assert.equal(await dialog().locator('[data-add-entry]').count(), 1);
});

test('two links handed over by the shell in one drain both reach the dialog', async () => {
  const a = `magnet:?xt=urn:btih:${'a'.repeat(40)}&dn=first`;
  const b = `magnet:?xt=urn:btih:${'b'.repeat(40)}&dn=second`;
  await page.evaluate(([x, y]) => {
    (window.__KIVO_ADDS__ ??= []).push({ kind: 'url', url: x }, { kind: 'url', url: y });
  }, [a, b]);
  await dialog().waitFor({ timeout: 3000 });
  assert.equal(await dialog().locator('[data-links]').inputValue(), `${a}\n${b}`);
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  const hashes = await engine.waitFor(async () => {
    const list = (await engine.torrents()).map((t) => t.hash).sort();
    return list.length === 2 && list;
  }, { what: 'both magnets in the engine' });
  assert.deepEqual(hashes, ['a'.repeat(40), 'b'.repeat(40)]);
});

test('a file record from the shell goes to the engine without the dialog', async () => {
  const data = readFileSync(SAMPLE).toString('base64');
  await page.evaluate((d) => {
    (window.__KIVO_ADDS__ ??= []).push({ kind: 'file', name: 'sample-album.torrent', dataBase64: d });
  }, data);
  await sampleTorrent();
  assert.equal(await dialog().count(), 0);
});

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
    const setLayout = (value) => engine.post('app/setPreferences', { json: JSON.stringify({ torrent_content_layout: value }) });
    if (layout) await setLayout(layout);
    const name = `case-${CASES.findIndex((c) => c[0] === label)}`;
    const torrent = await addWithout(writeTorrent(name, files), unticked).finally(() => layout && setLayout('Original'));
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
  const torrent = await addWithout(writeTorrent('unmatched', [[['a'], 1000], [['b'], 2000]]), [1]).finally(() => page.unrouteAll());
  await page.locator('[data-toast=error]', { hasText: "Couldn't apply your file choice" }).waitFor({ timeout: 15000 });
  assert.match(await page.locator('[data-toast=error]').innerText(), /unmatched/);
  const state = (await engine.torrents())[0].state;
  assert.ok(STOPPED.includes(state), state);
  const list = await engine.get('torrents/files', { hash: torrent.hash });
  assert.deepEqual(list.map((f) => f.priority), [1, 1]);
  await page.locator('[data-toast=error] [data-toast-close]').click();
});

test('a large .torrent is read away from the page\'s main thread; one with more files than the dialog lists is added whole', async () => {
  // 20 MB of piece hashes for one file.
  const large = path.join(scratch, 'large.torrent');
  writeFileSync(large, bencode({ info: { name: 'large.bin', length: 1e6 * PIECE, 'piece length': PIECE, pieces: randomBytes(20e6) } }));
  await openWithFiles(large);
  const entry = dialog().locator('[data-add-entry]');
  assert.equal(await entry.locator('[title="large.bin"]').count(), 1);
  assert.equal(await entry.locator('[data-badge]').textContent(), '15.3 GiB');
  assert.ok(workers.some((u) => /torrent_file_worker/.test(u)), JSON.stringify(workers));
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });

  // Saved under another name: the dialog shows the torrent's own name and total size.
  const files = Array.from({ length: 10001 }, (_, i) => [['folder', `f${i}.bin`], 1]);
  const saved = path.join(scratch, 'saved as.torrent');
  copyFileSync(writeTorrent('many-files', files), saved);
  await openWithFiles(saved);
  await entry.locator('[data-parse-fail]').waitFor();
  assert.equal(await entry.locator('[data-file-path]').count(), 0);
  assert.equal(await entry.locator('[title="many-files"]').count(), 1);
  assert.equal(await entry.locator('[data-badge]').textContent(), '9.8 KiB');
  await dialog().locator('[data-dialog-ok]').click();
  await dialog().waitFor({ state: 'detached', timeout: 15000 });
  const added = await engine.waitFor(async () => (await engine.torrents()).find((t) => t.name === 'many-files'), { what: 'the torrent in the engine' });
  assert.equal((await engine.get('torrents/files', { hash: added.hash })).length, 10001);
});
