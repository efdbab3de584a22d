// The torrent list, toolbar and status bar in Chromium against the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';

let engine;
let files;
let made;

const rows = (page) => page.locator('tbody tr[data-hash]');
const row = (page, name) => page.locator('tbody tr[data-hash]', { hasText: name });
const headerCells = (page) => page.locator('thead th[data-col]');

async function columnWidth(page, key) {
  return page.locator(`thead th[data-col="${key}"]`).evaluate((el) => el.getBoundingClientRect().width);
}

async function setPrefs(page, prefs) {
  await page.evaluate((p) => localStorage.setItem('kivo.prefs', JSON.stringify(p)), prefs);
  await page.reload();
  await rows(page).first().waitFor();
}

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-list-'));
  made = {
    small: makeTorrent(files, 'alpha-small.bin', { size: 48 * 1024 }),
    large: makeTorrent(files, 'bravo-large.bin', { size: 512 * 1024 }),
    middle: makeTorrent(files, 'charlie-middle.bin', { size: 200 * 1024 }),
    stopped: makeTorrent(files, 'delta-stopped.bin', { size: 96 * 1024 }),
  };
  for (const key of ['small', 'large', 'middle']) {
    await engine.addTorrentFile(made[key].torrent, { savepath: made[key].dataDir });
  }
  await engine.addTorrentFile(made.stopped.torrent, { savepath: made.stopped.dataDir, paused: 'true', stopped: 'true' });
  await engine.waitFor(async () => (await engine.torrents()).length === 4, { what: 'four torrents' });
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('the list shows ten columns with the engine\'s live values', async () => {
  const { page, errors, close } = await openList();
  try {
    await assert.doesNotReject(rows(page).nth(3).waitFor());
    assert.deepEqual(await headerCells(page).allInnerTexts(), [
      'Name', 'Size', 'Progress', 'Status', 'Seeds', 'Avail.', 'Down', 'Up', 'ETA', 'Ratio',
    ]);
    // The large torrent's data is complete on disk: after the engine's check it seeds at 100 %.
    const large = row(page, 'bravo-large.bin');
    await page.waitForFunction(
      () => [...document.querySelectorAll('tbody tr')].some((r) => r.textContent.includes('bravo-large.bin') && r.textContent.includes('100%')),
      null,
      { timeout: 20000 },
    );
    const cells = (await large.locator('td').allTextContents()).map((s) => s.trim());
    assert.equal(cells.length, 11); // ten columns and the filler
    assert.equal(cells[0].trim(), 'bravo-large.bin');
    assert.equal(cells[1], '512.0 KiB');
    assert.match(cells[2], /100%/);
    assert.match(cells[4], /^\d+\/\d*$/);
    assert.equal(cells[9], '0.00');
    const stopped = row(page, 'delta-stopped.bin');
    assert.match(await stopped.locator('td').nth(3).innerText(), /Stopped|Done/);
    // The pause glyph before a stopped torrent's name: two bars, the borders of an empty box.
    const glyph = (r) => r.locator('td[data-c="name"]').evaluate((td) => {
      const s = getComputedStyle(td, '::before');
      return [s.content, s.width, s.height, s.borderLeftWidth, s.borderRightWidth, s.borderTopWidth];
    });
    assert.deepEqual(await glyph(stopped), ['""', '5px', '7px', '1px', '1px', '0px']);
    assert.equal((await glyph(large))[0], 'none');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('sorting by Size starts with the largest, and a second click flips it', async () => {
  const { page, close } = await openList();
  try {
    await rows(page).nth(3).waitFor();
    await page.locator('thead th[data-col="size"]').click();
    const names = async () => (await rows(page).locator('td[data-c=name]').allTextContents()).map((s) => s.trim());
    assert.deepEqual(await names(), ['bravo-large.bin', 'charlie-middle.bin', 'delta-stopped.bin', 'alpha-small.bin']);
    assert.equal(await page.locator('thead th[data-col="size"] [data-icon="chevronDown"]').count(), 1);
    await page.locator('thead th[data-col="size"]').click();
    assert.deepEqual(await names(), ['alpha-small.bin', 'delta-stopped.bin', 'charlie-middle.bin', 'bravo-large.bin']);
  } finally {
    await close();
  }
});

test('a hidden column stays hidden after a reload', async () => {
  const { page, close } = await openList();
  try {
    // The column menu writes the hidden set to this key; the list reads it when the page starts.
    await page.evaluate(() => localStorage.setItem('kivo.hiddenColumns', JSON.stringify(['ratio', 'name'])));
    await page.reload();
    await rows(page).first().waitFor();
    const keys = await headerCells(page).evaluateAll((cells) => cells.map((c) => c.dataset.col));
    assert.ok(!keys.includes('ratio'));
    assert.ok(keys.includes('name'), 'name can never be hidden');
    assert.equal(keys.length, 9);
    await page.reload();
    await rows(page).first().waitFor();
    assert.equal(await page.locator('thead th[data-col="ratio"]').count(), 0);
    assert.equal(await rows(page).first().locator('td[data-c=ratio]').isVisible(), false);
    assert.equal(await rows(page).first().locator('td[data-c=eta]').isVisible(), true);
  } finally {
    await page.evaluate(() => localStorage.removeItem('kivo.hiddenColumns'));
    await close();
  }
});

test('a column stops at 48 px and a double-click on its grip restores it', async () => {
  const { page, close } = await openList();
  try {
    const before = await columnWidth(page, 'progress');
    const grip = page.locator('[data-grip="progress"]');
    const box = await grip.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 400, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    assert.equal(Math.round(await columnWidth(page, 'progress')), 48);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.columnWidths')));
    assert.equal(stored.progress, 48);
    // The drag did not sort by the column.
    assert.equal(await page.locator('thead th[data-col="progress"] [data-icon]').count(), 0);
    await page.locator('[data-grip="progress"]').dblclick();
    assert.equal(Math.round(await columnWidth(page, 'progress')), Math.round(before));
    assert.equal(await page.locator('thead th[data-col="progress"] [data-icon]').count(), 0);
  } finally {
    await close();
  }
});

test('Start on a stopped torrent moves it out of Stopped in the engine', async () => {
  const { page, close } = await openList();
  try {
    const start = page.locator('[data-tool="start"]');
    assert.equal(await start.isDisabled(), true);
    await row(page, 'delta-stopped.bin').click();
    assert.equal(await start.isDisabled(), false);
    await start.click();
    const hash = (await engine.torrents()).find((t) => t.name === 'delta-stopped.bin').hash;
    await engine.waitFor(
      async () => !/^(stopped|paused)/.test((await engine.torrents({ hashes: hash }))[0].state),
      { what: 'the torrent to leave the stopped state' },
    );
    await page.waitForFunction(() => !['stopped', 'done'].includes(document.querySelector('tbody tr[data-selected="true"]')?.dataset.look));
  } finally {
    await close();
  }
});

test('Delete with confirmation off: Undo sends nothing; without it the torrent leaves the engine', async () => {
  const { page, close } = await openList();
  try {
    await setPrefs(page, { confirmDelete: false });
    const sent = [];
    page.on('request', (r) => { if (r.url().includes('torrents/delete')) sent.push(r.url()); });

    await row(page, 'alpha-small.bin').click();
    await page.locator('[data-tool="delete"]').click();
    const toast = page.locator('[data-toast]', { hasText: '1 torrent(s) removed' });
    await toast.waitFor();
    assert.equal(await row(page, 'alpha-small.bin').count(), 0);
    await toast.locator('[data-toast-action]').click();
    await row(page, 'alpha-small.bin').waitFor();
    await new Promise((r) => setTimeout(r, 6500));
    assert.deepEqual(sent, []);
    assert.ok((await engine.torrents()).some((t) => t.name === 'alpha-small.bin'));

    await row(page, 'alpha-small.bin').click();
    await page.locator('[data-tool="delete"]').click();
    await page.locator('[data-toast]', { hasText: 'removed' }).waitFor();
    await new Promise((r) => setTimeout(r, 5000));
    assert.ok((await engine.torrents()).some((t) => t.name === 'alpha-small.bin'), 'still there inside the undo window');
    await engine.waitFor(async () => !(await engine.torrents()).some((t) => t.name === 'alpha-small.bin'), {
      timeoutMs: 5000,
      what: 'the delete after the undo window',
    });
    assert.equal(sent.length, 1);
  } finally {
    await close();
  }
});

test('the alternative-speed button toggles the engine\'s mode', async () => {
  const { page, close } = await openList();
  try {
    const mode = () => engine.get('transfer/speedLimitsMode');
    const initial = Number(await mode());
    const button = page.locator('[data-alt-speed]');
    await button.click();
    await engine.waitFor(async () => Number(await mode()) !== initial, { what: 'the mode to flip' });
    await page.waitForFunction((on) => document.querySelector('[data-alt-speed]').dataset.altSpeed === on, initial ? 'off' : 'on');
    await button.click();
    await engine.waitFor(async () => Number(await mode()) === initial, { what: 'the mode to flip back' });
  } finally {
    await close();
  }
});

test('dropping a .torrent file on the window adds it', async () => {
  const extra = makeTorrent(files, 'echo-dropped.bin', { size: 32 * 1024 });
  const { page, close } = await openList();
  try {
    const bytes = readFileSync(extra.torrent).toString('base64');
    await page.evaluate((b64) => {
      const raw = atob(b64);
      const data = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; i++) data[i] = raw.charCodeAt(i);
      const dt = new DataTransfer();
      dt.items.add(new File([data], 'echo-dropped.torrent'));
      dt.items.add(new File(['not a torrent'], 'notes.txt'));
      window.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, cancelable: true }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true }));
    }, bytes);
    await engine.waitFor(async () => (await engine.torrents()).some((t) => t.name === 'echo-dropped.bin'), { what: 'the dropped torrent' });
    await row(page, 'echo-dropped.bin').waitFor();
    assert.equal(await page.locator('[data-drop-overlay]').count(), 0);
  } finally {
    await close();
  }
});

test('inside the filter box the list shortcuts stay out of the way', async () => {
  const { page, close } = await openList();
  try {
    await row(page, 'charlie-middle.bin').click();
    const filter = page.locator('[data-filter]');
    await filter.fill('char');
    await page.waitForFunction(() => document.querySelectorAll('tbody tr[data-hash]').length === 1);
    await filter.press('Control+a');
    assert.equal(await filter.evaluate((el) => el.selectionEnd - el.selectionStart), 4);
    assert.equal(await page.locator('tbody tr[data-selected="true"]').count(), 1);
    const state = async () => (await engine.torrents()).find((t) => t.name === 'charlie-middle.bin').state;
    const before = await state();
    await filter.press(' ');
    assert.equal(await filter.inputValue(), ' ');
    await filter.press('Backspace');
    assert.equal(await filter.inputValue(), '');
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await state(), before);
    // Outside the field Ctrl+A selects every listed torrent.
    await page.locator('[data-torrent-list]').click({ position: { x: 5, y: 300 } });
    await page.keyboard.press('Control+a');
    assert.equal(await page.locator('tbody tr[data-selected="true"]').count(), await rows(page).count());
  } finally {
    await close();
  }
});

test('a narrow window shows the toolbar items without their labels', async () => {
  const { page, close } = await openList({ viewport: { width: 1400, height: 700 } });
  try {
    const label = page.locator('[data-tool="start"] [data-label]');
    assert.equal(await label.isVisible(), true);
    await page.setViewportSize({ width: 800, height: 700 });
    await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-tool="start"] [data-label]')).display === 'none');
    assert.equal(await page.locator('[data-tool="start"] [data-icon="play"]').isVisible(), true);
    assert.equal(await page.locator('[data-tool="clearDone"] [data-label]').isVisible(), false);
  } finally {
    await close();
  }
});

test('at the smallest window, and with labels just above their breakpoint, the toolbar scrolls and the page stays put', async () => {
  const { page, close } = await openList({ viewport: { width: 760, height: 480 } });
  try {
    for (const width of [760, 1024]) {
      await page.setViewportSize({ width, height: 640 });
      // The last button is reached by scrolling the toolbar, not the layout around it.
      await page.locator('[data-tool="logout"]').scrollIntoViewIfNeeded();
      const edges = await page.evaluate(() => {
        const bar = document.querySelector('[data-toolbar]').getBoundingClientRect();
        const last = document.querySelector('[data-tool="logout"]').getBoundingClientRect();
        return { left: bar.left, right: bar.right, lastRight: last.right, width: innerWidth };
      });
      assert.deepEqual(edges, { left: 0, right: width, lastRight: edges.lastRight, width });
      assert.ok(edges.lastRight <= width, `the last button ends at ${edges.lastRight} px in a ${width} px window`);
      await page.locator('[data-tool="settings"]').click();
      await page.locator('[data-settings-dialog]').waitFor();
      await page.keyboard.press('Escape');
      await page.locator('[data-settings-dialog]').waitFor({ state: 'detached' });
    }
  } finally {
    await close();
  }
});

test('compact mode makes the rows denser', async () => {
  const { page, close } = await openList();
  const height = () => rows(page).first().evaluate((el) => el.getBoundingClientRect().height);
  try {
    const normal = await height();
    await setPrefs(page, { compact: true });
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('compact')), true);
    const compact = await height();
    assert.ok(compact < normal, `a compact row is ${compact} px high, a normal one ${normal} px`);
  } finally {
    await page.evaluate(() => localStorage.removeItem('kivo.prefs'));
    await close();
  }
});
