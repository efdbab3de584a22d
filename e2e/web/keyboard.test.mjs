// The torrents view from the keyboard alone, in Chromium against the real engine: the list's rows,
// its menu, its column headers and the sidebar's filters.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';

const NAMES = Array.from({ length: 14 }, (_, i) => `kilo-${String(i).padStart(2, '0')}.bin`);

let engine;
let files;

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-keyboard-'));
  for (const [i, name] of NAMES.entries()) {
    const made = makeTorrent(files, name, { size: 16 * 1024 });
    const stopped = i === NAMES.length - 1 ? { paused: 'true', stopped: 'true' } : {};
    await engine.addTorrentFile(made.torrent, { savepath: made.dataDir, ...stopped });
  }
  await engine.waitFor(async () => (await engine.torrents()).length === NAMES.length, { what: 'the torrents' });
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

/** What the page shows of the list: row names in order, the selected ones, the focused element. */
const look = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll('tbody tr[data-hash]')];
    const name = (r) => r.querySelector('td[data-c=name]').textContent;
    const active = document.activeElement;
    const scroller = document.querySelector('[data-torrent-list]').getBoundingClientRect();
    const head = document.querySelector('thead').getBoundingClientRect();
    const box = active?.getBoundingClientRect();
    return {
      names: rows.map(name),
      selected: rows.filter((r) => r.dataset.selected === 'true').map(name),
      focused: active?.matches('tr[data-hash]') ? name(active) : null,
      focusedHeader: active?.matches('th[data-col]') ? active.dataset.col : null,
      // The focused element lies below the header and within the list's view.
      inView: !!box && box.top >= head.bottom - 1 && box.bottom <= scroller.bottom + 1,
      tabStops: document.querySelectorAll('[data-torrent-list] [tabindex="0"]').length,
    };
  });

test('from the first Tab stop: rows, their menu, Rename, a sort by Enter and a sidebar filter, without a mouse', async () => {
  // A short window, so that the list scrolls.
  const { page, errors, close } = await openList({ viewport: { width: 1280, height: 560 } });
  try {
    await page.locator('tbody tr[data-hash]').nth(NAMES.length - 1).waitFor();
    const start = await look(page);
    assert.equal(start.tabStops, 1, 'one Tab stop in the list');

    // Tab from the page's start until the focus is in the list: the first row, nothing selected.
    for (let i = 0; i < 80 && !(await look(page)).focused; i++) await page.keyboard.press('Tab');
    let now = await look(page);
    assert.equal(now.focused, start.names[0]);
    assert.deepEqual(now.selected, []);

    await page.keyboard.press('ArrowDown');
    now = await look(page);
    assert.deepEqual([now.focused, now.selected], [start.names[1], [start.names[1]]]);
    // The detail panel follows as it does for a click.
    await page.locator('[data-detail-name]', { hasText: start.names[1] }).waitFor();

    await page.keyboard.press('Shift+ArrowDown');
    await page.keyboard.press('Shift+ArrowDown');
    now = await look(page);
    assert.deepEqual([now.focused, now.selected], [start.names[3], start.names.slice(1, 4)]);

    // Ctrl moves the focus alone; Ctrl+Space toggles the focused row.
    await page.keyboard.press('Control+ArrowDown');
    await page.keyboard.press('Control+ArrowDown');
    now = await look(page);
    assert.deepEqual([now.focused, now.selected], [start.names[5], start.names.slice(1, 4)]);
    await page.keyboard.press('Control+Space');
    await page.keyboard.press('Control+ArrowUp');
    await page.keyboard.press('Control+ArrowUp');
    await page.keyboard.press('Control+Space');
    now = await look(page);
    assert.deepEqual(now.selected, [start.names[1], start.names[2], start.names[5]]);

    // The focused row stays in view as it moves past the view's end and back.
    await page.keyboard.press('End');
    now = await look(page);
    assert.deepEqual([now.focused, now.selected, now.inView], [start.names.at(-1), [start.names.at(-1)], true]);
    await page.keyboard.press('PageUp');
    now = await look(page);
    const up = start.names.indexOf(now.focused);
    assert.ok(up > 0 && up < NAMES.length - 2, `Page Up moved a page, to ${up}`);
    assert.ok(now.inView);
    await page.keyboard.press('Home');
    now = await look(page);
    assert.deepEqual([now.focused, now.inView, now.tabStops], [start.names[0], true, 1]);

    // Shift+F10 opens the torrent menu for the focused row, its first item focused.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Shift+F10');
    const menu = page.locator('[data-context-menu]');
    await menu.waitFor();
    assert.equal(await menu.getAttribute('data-context-menu'), 'torrent');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.item), 'start');
    for (let i = 0; i < 30 && (await page.evaluate(() => document.activeElement.dataset.item)) !== 'rename'; i++) {
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
    const rename = page.locator('[data-rename-dialog]');
    await rename.waitFor();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('lima.bin');
    await page.keyboard.press('Enter');
    await rename.waitFor({ state: 'detached' });
    await engine.waitFor(async () => (await engine.torrents()).some((t) => t.name === 'lima.bin'), { what: 'the new name' });
    await page.locator('tbody tr[data-hash]', { hasText: 'lima.bin' }).waitFor();
    // The focus is back on the row the menu was opened for.
    assert.equal((await look(page)).focused, 'lima.bin');

    // Above the first row lie the headers: Home goes to Name, Enter sorts by it, again the other way.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowUp');
    assert.ok((await look(page)).focusedHeader, 'a header cell has the focus');
    await page.keyboard.press('Home');
    assert.equal((await look(page)).focusedHeader, 'name');
    await page.keyboard.press('Enter');
    const sorted = [...start.names.filter((n) => n !== start.names[1]), 'lima.bin'].sort();
    await page.waitForFunction((first) => document.querySelector('tbody tr[data-hash] td[data-c=name]')?.textContent === first, sorted[0]);
    assert.deepEqual((await look(page)).names, sorted);
    assert.equal(await page.locator('th[data-col=name]').getAttribute('aria-sort'), 'ascending');
    assert.equal(await page.locator('th[aria-sort]').count(), 1);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.querySelector('th[data-col=name]')?.getAttribute('aria-sort') === 'descending');
    assert.deepEqual((await look(page)).names, [...sorted].reverse());
    // Down goes back to the row that had the focus, wherever the sort put it.
    await page.keyboard.press('ArrowDown');
    now = await look(page);
    assert.deepEqual([now.focused, now.inView], [start.names[0], true]);
    // A row that the sync moves keeps the focus.
    const moved = (await engine.torrents()).find((t) => t.name === start.names[0]);
    await engine.post('torrents/rename', { hash: moved.hash, name: 'zulu.bin' });
    await page.waitForFunction(() => document.querySelector('tbody tr[data-hash] td[data-c=name]')?.textContent === 'zulu.bin');
    assert.equal((await look(page)).focused, 'zulu.bin');

    // Back out of the list into the sidebar, and the Stopped filter chosen there.
    const stopped = page.locator('[data-sidebar] [data-entry="status:stopped"]');
    for (let i = 0; i < 40 && !(await stopped.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-hash]').length === 1);
    assert.equal(await stopped.getAttribute('aria-pressed'), 'true');
    const stoppedNames = (await engine.torrents()).filter((t) => /^(stopped|paused)/.test(t.state)).map((t) => t.name);
    assert.deepEqual((await look(page)).names, stoppedNames);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a row removed under the focus hands it to the row that took its place, in view and selected', async () => {
  const { page, errors, close } = await openList({ viewport: { width: 1280, height: 560 } });
  try {
    const rows = page.locator('tbody tr[data-hash]');
    await rows.nth(NAMES.length - 1).waitFor();
    for (let i = 0; i < 80 && !(await look(page)).focused; i++) await page.keyboard.press('Tab');
    // Far down a list scrolled to its end.
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    let now = await look(page);
    const names = now.names;
    assert.ok(await page.locator('[data-torrent-list]').evaluate((el) => el.scrollTop > 0), 'the list is scrolled');
    assert.equal(now.focused, names.at(-3));

    // Delete, confirmed from the keyboard: the next row takes the focus.
    await page.keyboard.press('Delete');
    const dialog = page.locator('[data-delete-dialog]');
    await dialog.waitFor();
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]').length === n, names.length - 1);
    now = await look(page);
    assert.deepEqual([now.focused, now.selected, now.inView], [names.at(-2), [names.at(-2)], true]);
    await page.locator('[data-detail-name]', { hasText: names.at(-2) }).waitFor();

    // Another client removes the focused row: again the next one.
    const byName = async (name) => (await engine.torrents()).find((t) => t.name === name).hash;
    await engine.post('torrents/delete', { hashes: await byName(names.at(-2)), deleteFiles: 'false' });
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]').length === n, names.length - 2);
    now = await look(page);
    assert.deepEqual([now.focused, now.selected, now.inView], [names.at(-1), [names.at(-1)], true]);

    // The last row goes: the one before it, and the next Down stays there rather than jumping to the top.
    await engine.post('torrents/delete', { hashes: await byName(names.at(-1)), deleteFiles: 'false' });
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]').length === n, names.length - 3);
    now = await look(page);
    assert.deepEqual([now.focused, now.selected, now.inView, now.tabStops], [names.at(-4), [names.at(-4)], true, 1]);
    await page.keyboard.press('ArrowDown');
    assert.equal((await look(page)).focused, names.at(-4));
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
