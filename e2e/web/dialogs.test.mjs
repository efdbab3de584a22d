// The torrent action dialogs in Chromium against the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';

let engine;
let files;

const row = (page, name) => page.locator('tbody tr[data-hash]', { hasText: name });
const item = (page, id) => page.locator(`[data-context-menu] [data-item="${id}"]`);

/** A torrent whose data is complete in its own folder: { hash, name, dataDir, file }. */
async function addTorrent(name) {
  const made = makeTorrent(mkdtempSync(path.join(files, 't-')), name, { size: 40 * 1024 });
  await engine.addTorrentFile(made.torrent, { savepath: made.dataDir });
  const t = await engine.waitFor(async () => (await engine.torrents()).find((x) => x.name === name && x.progress === 1), {
    timeoutMs: 20000,
    what: `${name} checked`,
  });
  return { hash: t.hash, name, dataDir: made.dataDir, file: made.file };
}

async function menuOn(page, name, id) {
  await row(page, name).click({ button: 'right' });
  await item(page, id).click();
}

const info = async (hash) => (await engine.torrents({ hashes: hash }))[0];

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-dialogs-'));
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('speed limit: 100 KiB/s reaches the engine as 102400, shows again as 100, and OK unchanged sends nothing', async () => {
  const t = await addTorrent('lima.bin');
  const { page, close } = await openList();
  const sent = [];
  page.on('request', (r) => {
    if (/torrents\/set(Download|Upload)Limit/.test(r.url())) sent.push(`${r.url().split('/').pop()} ${r.postData()}`);
  });
  try {
    await menuOn(page, 'lima.bin', 'speedLimit');
    const dialog = page.locator('[data-speed-limit-dialog]');
    await dialog.locator('[data-dl]').fill('100');
    await dialog.locator('[data-dialog-ok]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await engine.post('torrents/downloadLimit', { hashes: t.hash }).then(JSON.parse), { [t.hash]: 102400 });
    assert.deepEqual(sent, [`setDownloadLimit hashes=${t.hash}&limit=102400`]);

    sent.length = 0;
    await menuOn(page, 'lima.bin', 'speedLimit');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '100');
    assert.equal(await dialog.locator('[data-up]').inputValue(), '0');
    await dialog.locator('[data-dl]').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(sent, []);

    // A fraction becomes whole KiB/s, a negative value unlimited, and each field says so first.
    await menuOn(page, 'lima.bin', 'speedLimit');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '100');
    await dialog.locator('[data-dl]').fill('1.5');
    await dialog.locator('[data-up]').fill('-4');
    assert.match(await dialog.locator('[data-note="dl"]').textContent(), /whole KiB\/s: this saves 1\./);
    assert.match(await dialog.locator('[data-note="up"]').textContent(), /^Below 0 counts as 0 = unlimited/);
    await dialog.locator('[data-dialog-ok]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(sent, [`setDownloadLimit hashes=${t.hash}&limit=1024`]);
    assert.equal((await info(t.hash)).dl_limit, 1024);

    // The engine keeps no per-torrent limit from 2^31-1 bytes/s up (it reads back 0): the largest it keeps is sent.
    sent.length = 0;
    await menuOn(page, 'lima.bin', 'speedLimit');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '1');
    await dialog.locator('[data-dl]').fill('3000000');
    assert.match(await dialog.locator('[data-note="dl"]').textContent(), /at most 2097151 KiB\/s/);
    await dialog.locator('[data-dialog-ok]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await info(t.hash)).dl_limit, 2097151 * 1024);
    await menuOn(page, 'lima.bin', 'speedLimit');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '2097151');
    await page.keyboard.press('Escape');
  } finally {
    await close();
  }
});

test('speed limit on two torrents with different limits: the value typed reaches both, the untouched direction neither', async () => {
  const a = await addTorrent('mixa.bin');
  const b = await addTorrent('mixb.bin');
  await engine.post('torrents/setDownloadLimit', { hashes: a.hash, limit: 102400 });
  await engine.post('torrents/setDownloadLimit', { hashes: b.hash, limit: 51200 });
  await engine.post('torrents/setUploadLimit', { hashes: b.hash, limit: 20480 });
  const { page, close } = await openList();
  const sent = [];
  page.on('request', (r) => {
    if (/torrents\/set(Download|Upload)Limit/.test(r.url())) sent.push(r.url().split('/').pop());
  });
  try {
    await row(page, 'mixa.bin').click();
    await row(page, 'mixb.bin').click({ modifiers: ['Control'] });
    await menuOn(page, 'mixa.bin', 'speedLimit');
    const dialog = page.locator('[data-speed-limit-dialog]');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '100');
    await dialog.locator('[data-dl]').fill('100');
    await dialog.locator('[data-dialog-ok]').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(sent, ['setDownloadLimit']);
    assert.deepEqual([(await info(a.hash)).dl_limit, (await info(b.hash)).dl_limit], [102400, 102400]);
    assert.equal((await info(b.hash)).up_limit, 20480);
  } finally {
    await close();
  }
});

test('Move sets the save path and the files follow on disk; Rename shows in the engine', async () => {
  const t = await addTorrent('mike.bin');
  const target = path.join(files, 'moved here');
  mkdirSync(target);
  const { page, close } = await openList();
  try {
    await menuOn(page, 'mike.bin', 'setLocation');
    const move = page.locator('[data-move-dialog]');
    const input = move.locator('[data-path]');
    assert.equal(await input.inputValue(), t.dataDir);
    assert.equal(await move.locator('[data-browse]').count(), 0, 'no Browse outside the desktop app');
    await input.fill('   ');
    assert.equal(await move.locator('[data-dialog-ok]').isDisabled(), true);
    // The engine would move the data under its default folder.
    await input.fill('relative/dir');
    await input.press('Enter');
    assert.match(await move.locator('[data-note="path"]').textContent(), /^Enter a full path, starting with \//);
    assert.equal((await info(t.hash)).save_path, t.dataDir);
    await input.fill(`  ${target}  `);
    await input.press('Enter');
    await move.waitFor({ state: 'detached' });
    await engine.waitFor(async () => (await info(t.hash)).save_path === target, { what: 'the new save path' });
    await engine.waitFor(async () => existsSync(path.join(target, 'mike.bin')) && !existsSync(t.file), { what: 'the file moved' });

    await menuOn(page, 'mike.bin', 'rename');
    const rename = page.locator('[data-rename-dialog]');
    const name = rename.locator('[data-name]');
    assert.equal(await name.inputValue(), 'mike.bin');
    assert.ok(await name.evaluate((el) => el === document.activeElement), 'the name takes the focus');
    await name.fill('  November  ');
    await name.press('Enter');
    await rename.waitFor({ state: 'detached' });
    await engine.waitFor(async () => (await info(t.hash)).name === 'November', { what: 'the new name' });
    await row(page, 'November').waitFor();
  } finally {
    await close();
  }
});

test('Delete: the files go with "also delete files" after the undo window, and stay without it', async () => {
  const keep = await addTorrent('oscar.bin');
  const drop = await addTorrent('papa.bin');
  const { page, close } = await openList();
  try {
    await row(page, 'oscar.bin').click();
    await row(page, 'papa.bin').click({ modifiers: ['Control'] });
    await menuOn(page, 'papa.bin', 'delete');
    const dialog = page.locator('[data-delete-dialog]');
    assert.equal(await dialog.locator('[data-message]').textContent(), 'Delete 2 torrent(s)?');
    await dialog.locator('[data-dialog-cancel]').click();
    await dialog.waitFor({ state: 'detached' });

    await row(page, 'papa.bin').click();
    await menuOn(page, 'papa.bin', 'delete');
    await dialog.locator('[data-message]', { hasText: 'Delete 1 torrent(s)?' }).waitFor();
    await dialog.locator('[data-also-files]').check();
    await dialog.locator('[data-dialog-ok]').click();
    await page.locator('[data-toast]', { hasText: '1 torrent(s) removed' }).waitFor();

    await row(page, 'oscar.bin').click();
    await menuOn(page, 'oscar.bin', 'delete');
    assert.equal(await dialog.locator('[data-also-files]').isChecked(), false, 'the box starts unticked');
    // The first focus is on Delete, not on the box: a Space deletes without the files.
    await page.waitForFunction(() => document.activeElement?.matches('[data-delete-dialog] [data-dialog-ok]'));
    await page.keyboard.press('Space');
    await dialog.waitFor({ state: 'detached' });
    assert.ok(existsSync(drop.file), 'nothing is deleted inside the undo window');

    await engine.waitFor(async () => (await engine.torrents()).every((x) => x.hash !== keep.hash && x.hash !== drop.hash), {
      timeoutMs: 12000,
      what: 'both removed from the engine',
    });
    await engine.waitFor(async () => !existsSync(drop.file), { what: 'the deleted files gone' });
    assert.ok(existsSync(keep.file), 'the kept files stay');
  } finally {
    await close();
  }
});

test('a category named with blanks keeps its name when its save path is edited; create trims', async () => {
  await addTorrent('quebec.bin');
  await engine.post('torrents/createCategory', { category: ' sp ', savePath: '' });
  const { page, close } = await openList();
  try {
    const entry = page.locator('[data-sidebar] [data-entry="category: sp "]');
    await entry.click({ button: 'right' });
    await item(page, 'editPath').click();
    const dialog = page.locator('[data-category-dialog]');
    assert.equal(await dialog.locator('[data-name]').isDisabled(), true);
    assert.equal(await dialog.locator('[data-name]').inputValue(), ' sp ');
    await dialog.locator('[data-save-path]').fill(` ${path.join(files, 'sp')} `);
    await dialog.locator('[data-dialog-ok]').click();
    await dialog.waitFor({ state: 'detached' });
    const cats = await engine.get('torrents/categories');
    assert.equal(cats[' sp '].savePath, path.join(files, 'sp'));

    await page.locator('[data-section="categories"]').hover();
    await page.locator('[data-section="categories"] [data-section-add]').click();
    assert.equal(await dialog.locator('[data-name]').inputValue(), '', 'a new category starts empty');
    await dialog.locator('[data-name]').fill('  Series  ');
    await dialog.locator('[data-name]').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.ok('Series' in (await engine.get('torrents/categories')));
  } finally {
    await close();
  }
});

test('the tag dialog lists what it added and deletes only the tags it created', async () => {
  await addTorrent('romeo.bin');
  await engine.post('torrents/createTags', { tags: 'old' });
  const { page, close } = await openList();
  try {
    await page.locator('[data-sidebar] [data-entry="tag:old"]').waitFor();
    await page.locator('[data-section="tags"]').hover();
    await page.locator('[data-section="tags"] [data-section-add]').click();
    const dialog = page.locator('[data-tag-dialog]');
    const input = dialog.locator('[data-input]');
    assert.ok(await input.evaluate((el) => el === document.activeElement));
    await input.fill('new, old, ,new');
    await input.press('Enter');
    await dialog.locator('[data-chip="old"]').waitFor();
    assert.deepEqual(await dialog.locator('[data-chip]').evaluateAll((c) => c.map((x) => x.dataset.chip)), ['new', 'old']);
    assert.equal(await dialog.locator('[data-added-label]').textContent(), 'Added tags · 2');
    assert.equal(await input.inputValue(), '');
    assert.ok(await input.evaluate((el) => el === document.activeElement), 'the input keeps the focus for the next tag');

    const tags = async () => (await engine.get('torrents/tags')).sort();
    assert.deepEqual(await tags(), ['new', 'old']);
    await dialog.locator('[data-chip="old"] [data-chip-remove]').click();
    await dialog.locator('[data-chip="new"] [data-chip-remove]').click();
    await engine.waitFor(async () => (await tags()).join() === 'old', { what: 'only the created tag deleted' });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  } finally {
    await close();
  }
});
