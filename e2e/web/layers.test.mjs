// Dialogs and the list in Chromium against the real engine: which layer takes the keys, the dialog
// frame's animation, the close dialog before sign-in, column resizes, rows that keep their element.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage, ROW_WAIT_MS } from '../lib/browser.mjs';
import { asInShell } from '../lib/fake_shell.mjs';

// More than 64 rows, so that a row can move across the first 64, and more than the screen and the
// rows drawn around it hold.
const TORRENTS = 200;

let engine;
let files;

const rows = (page) => page.locator('tbody tr[data-hash]');

async function openList({ shell = false, viewport } = {}) {
  const p = await openPage(null, viewport ? { viewport } : undefined);
  if (shell) await asInShell(p);
  // Opened without waiting for the load event: the page's first command to the shell is a navigation
  // that the browser driver would wait for.
  await p.page.goto(engine.url + '/', { waitUntil: shell ? 'commit' : 'load' });
  await rows(p.page).first().waitFor({ timeout: ROW_WAIT_MS });
  return p;
}

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-layers-'));
  for (let i = 0; i < TORRENTS; i++) {
    const made = makeTorrent(files, `row-${String(i).padStart(3, '0')}.bin`, { size: 1024 });
    await engine.addTorrentFile(made.torrent, { savepath: made.dataDir, paused: 'true', stopped: 'true' });
  }
  await engine.waitFor(async () => (await engine.torrents()).length === TORRENTS, { what: `${TORRENTS} torrents` });
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('a row that moves across the first 64 keeps its element', async () => {
  const { page, close } = await openList();
  try {
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]').length === n, TORRENTS);
    await page.locator('thead th[data-col="name"]').click();
    const first = rows(page).first();
    assert.equal((await first.innerText()).trim().split('\n')[0], 'row-000.bin');
    await first.evaluate((el) => (el.dataset.marked = 'yes'));
    // Z to A: the first row becomes the last.
    await page.locator('thead th[data-col="name"]').click();
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]')[n - 1]?.textContent.includes('row-000.bin'), TORRENTS);
    assert.equal(await rows(page).last().getAttribute('data-marked'), 'yes');
  } finally {
    await close();
  }
});

test('a list longer than the screen is as wide as its columns, also after scrolling through it', async () => {
  // Wide enough for every column beside the sidebar.
  const { page, close } = await openList({ viewport: { width: 1700, height: 800 } });
  try {
    await page.waitForFunction((n) => document.querySelectorAll('tbody tr[data-hash]').length === n, TORRENTS);
    const list = page.locator('[data-torrent-list]');
    const overflow = () => list.evaluate((el) => el.scrollWidth - el.clientWidth);
    assert.equal(await overflow(), 0, 'no horizontal scrolling');
    for (const to of ['end', 'start']) {
      await list.evaluate((el, to) => (el.scrollTop = to === 'end' ? el.scrollHeight : 0), to);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await overflow(), 0, `no horizontal scrolling after scrolling to the ${to}`);
    }
  } finally {
    await close();
  }
});

test('a resize released inside its own header cell does not sort, and a cancelled drag ends', async () => {
  const { page, close } = await openList();
  try {
    const th = page.locator('thead th[data-col="progress"]');
    const sorted = () => th.locator('[data-icon]').count();
    const cell = await th.boundingBox();
    const grip = await page.locator('[data-grip="progress"]').boundingBox();
    const y = grip.y + grip.height / 2;
    await page.mouse.move(grip.x + grip.width / 2, y);
    await page.mouse.down();
    // Far to the left: the column stops at 48 px, and the pointer ends inside it.
    await page.mouse.move(cell.x - 200, y, { steps: 4 });
    await page.mouse.move(cell.x + 20, y, { steps: 4 });
    // The resize cursor holds over the whole page, also over other controls.
    assert.equal(await page.locator('[data-tool="add"]').evaluate((el) => getComputedStyle(el).cursor), 'col-resize');
    await page.mouse.up();
    assert.equal(Math.round((await th.boundingBox()).width), 48);
    assert.equal(await sorted(), 0);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).cursor), 'auto');

    // A drag the browser cancels stops following the pointer.
    await page.mouse.move(grip.x - 1000, y);
    const grip2 = await page.locator('[data-grip="progress"]').boundingBox();
    await page.mouse.move(grip2.x + grip2.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(grip2.x + 40, y, { steps: 2 });
    await page.locator('[data-grip="progress"]').dispatchEvent('pointercancel');
    const width = (await th.boundingBox()).width;
    await page.mouse.move(grip2.x + 200, y, { steps: 2 });
    await page.mouse.up();
    assert.equal((await th.boundingBox()).width, width);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('kivo-col-resizing')), false);
    // A plain click still sorts.
    await th.click();
    assert.equal(await sorted(), 1);
  } finally {
    await page.evaluate(() => localStorage.removeItem('kivo.columnWidths'));
    await close();
  }
});

test('list shortcuts do nothing inside a dialog or on a focused control', async () => {
  const { page, close } = await openList();
  try {
    const sent = [];
    page.on('request', (r) => {
      const m = /torrents\/(start|stop|delete)/.exec(r.url());
      if (m) sent.push(m[1]);
    });
    await rows(page).first().click();
    await page.locator('[data-tool="add"]').click();
    const dialog = page.locator('[data-add-dialog]');
    await dialog.waitFor();
    // The dialog's first control, its close button, has the focus.
    assert.equal(await dialog.evaluate((el) => el.contains(document.activeElement) && document.activeElement.tagName), 'BUTTON');
    await page.keyboard.press('Delete');
    await page.keyboard.press('Control+a');
    assert.equal(await page.locator('tbody tr[data-selected="true"]').count(), 1);
    await page.keyboard.press('Space');
    // Space pressed the focused close button.
    await dialog.waitFor({ state: 'detached' });
    // Delete on a focused toolbar button opens no delete request.
    await page.locator('[data-tool="add"]').focus();
    await page.keyboard.press('Delete');
    await page.waitForTimeout(1200);
    assert.deepEqual(sent, []);
    assert.equal(await page.locator('[data-layer]').count(), 0);
  } finally {
    await close();
  }
});

test('dialogs open with the fade and rise of the frame', async () => {
  const { page, close } = await openList();
  try {
    await page.locator('[data-tool="add"]').click();
    const backdrop = page.locator('[data-add-dialog]');
    await backdrop.waitFor();
    assert.equal(await backdrop.evaluate((el) => getComputedStyle(el).animationName), 'kivo-overlay-in');
    assert.equal(await backdrop.locator('> [role=dialog]').evaluate((el) => getComputedStyle(el).animationName), 'kivo-panel-in');
  } finally {
    await close();
  }
});

test('the topmost layer takes Escape and Tab: the close dialog above an add dialog opened later', async () => {
  const { page, close } = await openList({ shell: true });
  try {
    await page.locator('[data-titlebar] button[aria-label="Close"]').click();
    const closeDialog = page.locator('[data-close-dialog]');
    await closeDialog.waitFor();
    // A link handed over by the shell opens the add dialog beneath the close dialog.
    await page.evaluate(() => (window.__KIVO_ADDS__ ??= []).push({ kind: 'url', url: 'magnet:?xt=urn:btih:' + 'c'.repeat(40) }));
    const addDialog = page.locator('[data-add-dialog]');
    await addDialog.waitFor();
    assert.ok(
      (await closeDialog.evaluate((el) => Number(getComputedStyle(el).zIndex))) > (await addDialog.evaluate((el) => Number(getComputedStyle(el).zIndex))),
    );
    // Tab stays in the close dialog.
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      assert.equal(await closeDialog.evaluate((el) => el.contains(document.activeElement)), true);
    }
    await page.keyboard.press('Escape');
    await closeDialog.waitFor({ state: 'detached', timeout: 5000 }).catch(async (e) => {
      const state = await page.evaluate(() => ({
        keys: window.__keys.join(' '),
        commands: window.__commands,
        focus: document.activeElement?.closest('[data-layer]')?.dataset.layer,
        layers: [...document.querySelectorAll('[data-layer]')].map((el) => `${el.dataset.layer}@${getComputedStyle(el).zIndex}`),
      }));
      throw new Error(`${e.message}; page: ${JSON.stringify(state)}`);
    });
    assert.equal(await addDialog.count(), 1);
    // The add dialog below now has the keys and the focus.
    assert.equal(await addDialog.evaluate((el) => el.contains(document.activeElement)), true);
    assert.match(await addDialog.locator('[data-links]').inputValue(), /^magnet:/);
    await page.keyboard.press('Escape');
    await addDialog.waitFor({ state: 'detached' });
  } finally {
    await close();
  }
});

test('the close button works on the login screen', async () => {
  const p = await openPage(null);
  try {
    await asInShell(p);
    // The engine asks for a login.
    await p.page.route('**/api/v2/sync/maindata*', (route) => route.fulfill({ status: 403, body: 'Forbidden' }));
    await p.page.goto(engine.url + '/', { waitUntil: 'commit' });
    await p.page.locator('input[autocomplete=username]').waitFor();
    await p.page.locator('[data-titlebar] button[aria-label="Close"]').click();
    await p.page.locator('[data-close-dialog]').waitFor({ timeout: 3000 });
    await p.page.keyboard.press('Escape');
    await p.page.locator('[data-close-dialog]').waitFor({ state: 'detached' });
  } finally {
    await p.close();
  }
});
