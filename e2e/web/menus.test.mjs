// The sidebar and the context menus in Chromium against the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';

let engine;
let files;
const hashes = {};

const row = (page, name) => page.locator('tbody tr[data-hash]', { hasText: name });
const menu = (page) => page.locator('[data-context-menu]');
const item = (page, id) => page.locator(`[data-context-menu] [data-item="${id}"]`);
const entry = (page, id) => page.locator(`[data-sidebar] [data-entry="${id}"]`);

const info = async (hash) => (await engine.torrents({ hashes: hash }))[0];

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-menus-'));
  for (const name of ['golf.bin', 'hotel.bin', 'india.bin']) {
    const made = makeTorrent(files, name, { size: 40 * 1024 });
    await engine.addTorrentFile(made.torrent, { savepath: made.dataDir });
  }
  await engine.waitFor(async () => (await engine.torrents()).length === 3, { what: 'three torrents' });
  for (const t of await engine.torrents()) hashes[t.name] = t.hash;
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('a row’s menu stops and starts the torrent, and the list follows', async () => {
  const { page, errors, close } = await openList();
  try {
    const golf = row(page, 'golf.bin');
    await golf.click({ button: 'right' });
    await item(page, 'stop').click();
    await menu(page).waitFor({ state: 'detached' });
    await engine.waitFor(async () => /^(stopped|paused)/.test((await info(hashes['golf.bin'])).state), { what: 'stopped' });
    await page.waitForFunction(() => /^(stopped|paused)/.test(document.querySelector('tbody tr[data-selected="true"]')?.dataset.state ?? ''));
    await golf.click({ button: 'right' });
    await item(page, 'start').click();
    await engine.waitFor(async () => !/^(stopped|paused)/.test((await info(hashes['golf.bin'])).state), { what: 'started' });
    await page.waitForFunction(() => !/^(stopped|paused)/.test(document.querySelector('tbody tr[data-selected="true"]')?.dataset.state ?? 'x'));
    // The engine has no torrents/start or torrents/stop: the 404s before the fallback are expected.
    assert.deepEqual(errors.filter((e) => !e.includes('status of 404')), []);
  } finally {
    await close();
  }
});

test('a category made with "+", assigned through the submenu, filtered by and deleted while it is the filter', async () => {
  const { page, close } = await openList();
  try {
    await page.locator('[data-section="categories"]').hover();
    await page.locator('[data-section="categories"] [data-section-add]').click();
    const dialog = page.locator('[data-category-dialog]');
    await dialog.locator('[data-name]').fill('Films');
    await dialog.locator('[data-name]').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await entry(page, 'category:Films').waitFor();
    assert.ok('Films' in (await engine.get('torrents/categories')));

    await row(page, 'hotel.bin').click({ button: 'right' });
    await item(page, 'category').click();
    await item(page, 'category:Films').click();
    await engine.waitFor(async () => (await info(hashes['hotel.bin'])).category === 'Films', { what: 'the category set' });
    await page.waitForFunction(() => document.querySelector('[data-entry="category:Films"] [data-count]')?.textContent === '1');

    await entry(page, 'category:Films').click();
    await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-hash]').length === 1);
    assert.equal(await row(page, 'hotel.bin').count(), 1);

    await entry(page, 'category:Films').click({ button: 'right' });
    assert.equal(await menu(page).getAttribute('data-context-menu'), 'category');
    await item(page, 'deleteCategory').click();
    await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-hash]').length === 3);
    assert.equal(await entry(page, 'category:all').getAttribute('aria-pressed'), 'true');
    assert.ok(!('Films' in (await engine.get('torrents/categories'))));
    await entry(page, 'category:Films').waitFor({ state: 'detached' });
  } finally {
    await close();
  }
});

test('with two torrents selected and one tagged t, t has no mark, and a click tags both', async () => {
  await engine.post('torrents/createTags', { tags: 't' });
  await engine.post('torrents/addTags', { hashes: hashes['golf.bin'], tags: 't' });
  const { page, close } = await openList();
  try {
    await row(page, 'golf.bin').click();
    await row(page, 'india.bin').click({ modifiers: ['Control'] });
    await row(page, 'india.bin').click({ button: 'right' });
    await item(page, 'tags').click();
    const tag = item(page, 'tag:t');
    assert.equal((await tag.locator('[data-check]').textContent()).trim(), '');
    await tag.click();
    assert.equal(await menu(page).count(), 1, 'the tag rows keep the menu open');
    const tagged = async () => (await engine.torrents()).filter((x) => x.tags.split(',').map((s) => s.trim()).includes('t'));
    await engine.waitFor(async () => (await tagged()).length === 2, { what: 'both tagged' });
    assert.deepEqual((await tagged()).map((x) => x.name).sort(), ['golf.bin', 'india.bin']);
    // The mark follows once the sync has both torrents carrying t.
    await page.waitForFunction(() => document.querySelector('[data-item="tag:t"] [data-check]')?.textContent === '✓');
    await page.keyboard.press('Escape');
    assert.equal(await menu(page).count(), 0);
    await page.waitForFunction(() => document.querySelector('[data-entry="tag:t"] [data-count]')?.textContent === '2');
  } finally {
    await close();
  }
});

test('Sequential download on two torrents of which only the second has it turns it on for both', async () => {
  await engine.post('torrents/toggleSequentialDownload', { hashes: hashes['india.bin'] });
  await engine.waitFor(async () => (await info(hashes['india.bin'])).seq_dl, { what: 'india sequential' });
  const { page, close } = await openList();
  try {
    await row(page, 'hotel.bin').click();
    await row(page, 'india.bin').click({ modifiers: ['Control'] });
    await row(page, 'india.bin').click({ button: 'right' });
    assert.equal((await item(page, 'sequential').locator('[data-check]').textContent()).trim(), '', 'the mark is the first one\'s');
    await item(page, 'sequential').click();
    await engine.waitFor(async () => (await info(hashes['hotel.bin'])).seq_dl, { what: 'hotel sequential' });
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual([(await info(hashes['hotel.bin'])).seq_dl, (await info(hashes['india.bin'])).seq_dl], [true, true]);
  } finally {
    for (const name of ['hotel.bin', 'india.bin']) {
      if ((await info(hashes[name])).seq_dl) await engine.post('torrents/toggleSequentialDownload', { hashes: hashes[name] });
    }
    await close();
  }
});

test('Queue → Move to bottom changes the priority; with queueing off the failure toast shows', async () => {
  // Only unfinished torrents hold a queue place: two whose data is not on disk.
  const empty = mkdtempSync(path.join(files, 'empty-'));
  for (const name of ['juliet.bin', 'kilo.bin']) {
    const made = makeTorrent(mkdtempSync(path.join(files, 'q-')), name, { size: 40 * 1024 });
    await engine.addTorrentFile(made.torrent, { savepath: empty });
  }
  await engine.post('app/setPreferences', { json: JSON.stringify({ queueing_enabled: true }) });
  const queued = async () => Object.fromEntries((await engine.torrents()).filter((t) => t.priority > 0).map((t) => [t.name, t.priority]));
  await engine.waitFor(async () => Object.keys(await queued()).length === 2, { what: 'two queued torrents' });
  const { page, close } = await openList();
  try {
    const first = Object.entries(await queued()).find(([, p]) => p === 1)[0];
    await row(page, first).click({ button: 'right' });
    await item(page, 'queue').click();
    await item(page, 'queueBottom').click();
    await engine.waitFor(async () => (await queued())[first] === 2, { what: `${first} moved to the bottom` });

    await engine.post('app/setPreferences', { json: JSON.stringify({ queueing_enabled: false }) });
    await row(page, first).click({ button: 'right' });
    await item(page, 'queue').click();
    await item(page, 'queueTop').click();
    await page.locator('[data-toast="error"]', { hasText: 'Something went wrong' }).waitFor();
    await menu(page).waitFor({ state: 'detached' });
  } finally {
    await close();
    for (const t of await engine.torrents()) if (t.name === 'juliet.bin' || t.name === 'kilo.bin') await engine.post('torrents/delete', { hashes: t.hash, deleteFiles: 'false' });
  }
});

test('Queue and Category submenus: one open at a time, the Queue row closes its own', async () => {
  const { page, close } = await openList();
  try {
    await row(page, 'india.bin').click({ button: 'right' });
    await item(page, 'queue').click();
    assert.equal(await page.locator('[data-submenu="queue"]').count(), 1);
    await item(page, 'queue').click();
    assert.equal(await page.locator('[data-submenu]').count(), 0);
    assert.equal(await menu(page).count(), 1);
    await item(page, 'queue').click();
    await item(page, 'category').click();
    assert.deepEqual(await page.locator('[data-submenu]').evaluateAll((els) => els.map((e) => e.dataset.submenu)), ['category']);
    // A new request starts with every submenu closed.
    await row(page, 'golf.bin').click({ button: 'right' });
    assert.equal(await page.locator('[data-submenu]').count(), 0);
  } finally {
    await close();
  }
});

test('the header menu hides a column for good; the empty list area stops and starts all', async () => {
  const { page, close } = await openList();
  try {
    await page.locator('thead th[data-col="ratio"]').click({ button: 'right' });
    assert.equal(await menu(page).getAttribute('data-context-menu'), 'header');
    const ratio = item(page, 'column:ratio');
    assert.equal(await ratio.getAttribute('aria-checked'), 'true');
    await ratio.click();
    assert.equal(await ratio.getAttribute('aria-checked'), 'false');
    assert.equal(await page.locator('thead th[data-col="ratio"]').count(), 0);
    await page.reload();
    await row(page, 'golf.bin').waitFor();
    assert.equal(await page.locator('thead th[data-col="ratio"]').count(), 0);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.hiddenColumns'))), ['ratio']);

    const stopped = async (want) =>
      (await engine.torrents()).every((t) => /^(stopped|paused)/.test(t.state) === want);
    await page.locator('[data-torrent-list]').click({ button: 'right', position: { x: 300, y: 400 } });
    assert.equal(await menu(page).getAttribute('data-context-menu'), 'table-bg');
    await item(page, 'stopAll').click();
    await engine.waitFor(() => stopped(true), { what: 'all stopped' });
    await page.locator('[data-torrent-list]').click({ button: 'right', position: { x: 300, y: 400 } });
    await item(page, 'startAll').click();
    await engine.waitFor(() => stopped(false), { what: 'all started' });
    await page.evaluate(() => localStorage.removeItem('kivo.hiddenColumns'));
  } finally {
    await close();
  }
});

test('a menu opened at the bottom-right corner of a small window stays inside it and scrolls', async () => {
  const { page, close } = await openList({ viewport: { width: 640, height: 420 } });
  try {
    const golf = row(page, 'golf.bin');
    await golf.click({ button: 'right' });
    await page.keyboard.press('Escape');
    // The press itself lands at the corner; the menu is for the rows selected.
    await page.evaluate(() => {
      const row = document.querySelector('tbody tr[data-hash]');
      row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 635, clientY: 415 }));
    });
    const box = await menu(page).boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 640, `inside horizontally: ${JSON.stringify(box)}`);
    assert.ok(box.y >= 8 && box.y + box.height <= 420, `inside vertically: ${JSON.stringify(box)}`);
    // 230 px from the right edge, or more where the longest row makes the menu wider.
    assert.equal(Math.round(box.x), Math.round(Math.min(640 - 230, 640 - box.width - 8)));
    const scrolls = await menu(page).evaluate((el) => el.scrollHeight > el.clientHeight);
    assert.ok(scrolls, 'the torrent menu is taller than its room and scrolls');
    await page.mouse.click(50, 200);
    assert.equal(await menu(page).count(), 0, 'a click outside closes it');
  } finally {
    await close();
  }
});

test('sidebar: a status entry’s right-click opens the sidebar menu; sections collapse for good; the edge drags', async () => {
  const { page, close } = await openList();
  try {
    await entry(page, 'status:seeding').click({ button: 'right' });
    assert.equal(await menu(page).getAttribute('data-context-menu'), 'sidebar-bg');
    await item(page, 'newTag').click();
    await page.locator('[data-tag-dialog]').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('[data-tag-dialog]').waitFor({ state: 'detached' });

    await page.locator('[data-section="status"] [data-section-toggle]').click();
    assert.equal(await entry(page, 'status:all').count(), 0);
    await page.reload();
    await row(page, 'golf.bin').waitFor();
    assert.equal(await page.locator('[data-section="status"]').getAttribute('data-collapsed'), 'true');
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.sidebarSections'))), { status: true });

    const handle = await page.locator('[data-sidebar-resize]').boundingBox();
    await page.mouse.move(handle.x + 2, handle.y + 100);
    await page.mouse.down();
    await page.mouse.move(600, handle.y + 100, { steps: 4 });
    await page.mouse.up();
    assert.equal(Math.round((await page.locator('[data-sidebar]').boundingBox()).width), 420);
    assert.equal(await page.evaluate(() => localStorage.getItem('kivo.sidebarWidth')), '420');
  } finally {
    await close();
  }
});

test('names from the engine show as text, never as markup', async () => {
  const name = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
  await engine.post('torrents/createCategory', { category: name, savePath: '' });
  await engine.post('torrents/createTags', { tags: '<i>tag</i>' });
  const { page, close } = await openList();
  try {
    await page.locator('[data-sidebar] [data-entry^="category:<img"]').waitFor();
    await row(page, 'golf.bin').click({ button: 'right' });
    await item(page, 'category').click();
    const categories = await page.locator('[data-submenu] [data-item]').allTextContents();
    assert.ok(categories.some((s) => s.includes(name)), JSON.stringify(categories));
    await item(page, 'tags').click();
    assert.ok((await page.locator('[data-submenu] [data-item]').allTextContents()).some((s) => s.includes('<i>tag</i>')));
    assert.equal(await page.locator('[data-sidebar] b, [data-sidebar] img, [data-sidebar] i, [data-context-menu] b, [data-context-menu] img').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  } finally {
    await close();
    await engine.post('torrents/removeCategories', { categories: name });
    await engine.post('torrents/deleteTags', { tags: '<i>tag</i>' });
  }
});

const focused = (page) => page.evaluate(() => document.activeElement?.dataset.item ?? document.activeElement?.dataset.entry ?? document.activeElement?.tagName);

/** Presses each key and checks the row that has the focus after it. */
async function walk(page, steps) {
  for (const [key, row] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(page), row, `after ${key}`);
  }
}

/** Moves the focus down from the first row to the row `id`. */
async function focusRow(page, id) {
  await page.keyboard.press('Home');
  for (let i = 0; i < 20 && (await focused(page)) !== id; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await focused(page), id);
}

test('the torrent menu works from the keyboard: arrows, a submenu by Right and Left, Enter and Space act, Escape gives the focus back', async () => {
  const { page, close } = await openList();
  try {
    await row(page, 'golf.bin').click({ button: 'right' });
    await page.waitForFunction(() => document.activeElement?.dataset.item === 'start');
    await walk(page, [['ArrowUp', 'delete'], ['ArrowDown', 'start'], ['End', 'delete'], ['Home', 'start']]);
    await focusRow(page, 'queue');
    await walk(page, [['ArrowRight', 'queueTop'], ['ArrowDown', 'queueUp'], ['ArrowLeft', 'queue']]);
    assert.equal(await page.locator('[data-submenu]').count(), 0);
    // Past the closed submenu, the next row is the category row.
    await walk(page, [['ArrowDown', 'category']]);

    // Enter acts on the focused row and closes the menu.
    await focusRow(page, 'forceStart');
    await page.keyboard.press('Enter');
    await menu(page).waitFor({ state: 'detached' });
    await engine.waitFor(async () => (await info(hashes['golf.bin'])).force_start === true, { what: 'force start on' });
    await page.waitForFunction(() => document.querySelector('tbody tr[data-selected="true"]')?.dataset.state?.startsWith('forced'));

    // Space acts too, and only on the row: the selected torrent is not also stopped.
    await row(page, 'golf.bin').click({ button: 'right' });
    await page.waitForFunction(() => document.activeElement?.dataset.item === 'start');
    await focusRow(page, 'forceStart');
    await page.keyboard.press('Space');
    await menu(page).waitFor({ state: 'detached' });
    await engine.waitFor(async () => (await info(hashes['golf.bin'])).force_start === false, { what: 'force start off' });
    assert.doesNotMatch((await info(hashes['golf.bin'])).state, /^(stopped|paused)/);

    // Opened from a focused sidebar entry (as the context-menu key does), Escape gives the focus back to it.
    const status = entry(page, 'status:all');
    await status.focus();
    await status.evaluate((el) => {
      const r = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.x + 5, clientY: r.y + 5 }));
    });
    await page.waitForFunction(() => document.activeElement?.dataset.item === 'newCategory');
    await page.keyboard.press('Escape');
    await menu(page).waitFor({ state: 'detached' });
    assert.equal(await focused(page), 'status:all');
  } finally {
    await close();
  }
});

test('no row of the torrent menu and its submenus is cut in any language, also at the right edge', async () => {
  await engine.post('torrents/createTags', { tags: 'kilo' });
  const { page, close } = await openList();
  try {
    for (const locale of ['en', 'ko', 'ja', 'zh']) {
      await page.evaluate((id) => localStorage.setItem('kivo.locale', id), locale);
      await page.reload();
      await row(page, 'golf.bin').waitFor();
      for (const at of ['row', 'edge']) {
        // Clicked through the row itself, so the click waits until the row stands still (a page just
        // loaded may still lay it out) and lands on it.
        const box = await row(page, 'golf.bin').boundingBox();
        const x = at === 'row' ? 40 : 1275 - box.x;
        await row(page, 'golf.bin').click({ button: 'right', position: { x, y: box.height / 2 } });
        await menu(page).waitFor();
        for (const sub of [null, 'queue', 'category', 'tags']) {
          if (sub) await item(page, sub).click();
          const cut = await page.evaluate(() =>
            [...document.querySelectorAll('[data-context-menu] [data-label]')]
              .filter((el) => el.scrollWidth > el.clientWidth)
              .map((el) => el.textContent),
          );
          assert.deepEqual(cut, [], `${locale}, ${sub ?? 'menu'}, at the ${at}`);
          const m = await menu(page).boundingBox();
          assert.ok(m.x >= 0 && m.x + m.width <= 1280, `${locale} menu inside the window: ${JSON.stringify(m)}`);
        }
        await page.keyboard.press('Escape');
        await menu(page).waitFor({ state: 'detached' });
      }
    }
  } finally {
    await page.evaluate(() => localStorage.removeItem('kivo.locale'));
    await close();
    await engine.post('torrents/deleteTags', { tags: 'kilo' });
  }
});
