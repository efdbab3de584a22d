// The dialogs against an engine that stops answering (SIGSTOP): each closes at once while its request
// hangs, and a request past the time limit shows its error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openList } from '../lib/browser.mjs';

let engine;
let files;
let browser;
let page;

const row = (name) => page.locator('tbody tr[data-hash]', { hasText: name });
const item = (id) => page.locator(`[data-context-menu] [data-item="${id}"]`);
const freeze = () => process.kill(engine.child.pid, 'SIGSTOP');
const thaw = () => process.kill(engine.child.pid, 'SIGCONT');

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-hung-'));
  const made = makeTorrent(files, 'quebec.bin', { size: 40 * 1024 });
  await engine.addTorrentFile(made.torrent, { savepath: made.dataDir });
  await engine.waitFor(async () => (await engine.torrents()).length === 1, { what: 'the torrent' });
  browser = await openList();
  page = browser.page;
});

after(async () => {
  try { thaw(); } catch { /* ended */ }
  await browser?.close();
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

async function fromMenu(id) {
  await row('quebec.bin').click({ button: 'right' });
  await item(id).click();
}

async function fromSidebar(id) {
  await page.locator('[data-sidebar] [data-entry="status:all"]').click({ button: 'right' });
  await item(id).click();
}

// Each row: the dialog, how it opens (the engine still answering), and how its request is sent.
const DIALOGS = [
  ['rename', '[data-rename-dialog]', () => fromMenu('rename'), (d) => d.locator('[data-dialog-ok]').click()],
  ['move', '[data-move-dialog]', () => fromMenu('setLocation'), async (d) => {
    await d.locator('[data-path]').fill(path.join(files, 'elsewhere'));
    await d.locator('[data-dialog-ok]').click();
  }],
  ['category', '[data-category-dialog]', () => fromSidebar('newCategory'), async (d) => {
    await d.locator('[data-name]').fill('Romeo');
    await d.locator('[data-dialog-ok]').click();
  }],
  ['tag', '[data-tag-dialog]', () => fromSidebar('newTag'), async (d) => {
    await d.locator('[data-input]').fill('sierra');
    await d.locator('[data-input]').press('Enter');
  }],
  ['speed limit', '[data-speed-limit-dialog]', async () => {
    await fromMenu('speedLimit');
    await page.waitForFunction(() => document.querySelector('[data-speed-limit-dialog] [data-dl]')?.value === '0');
  }, async (d) => {
    await d.locator('[data-dl]').fill('50');
    await d.locator('[data-dialog-ok]').click();
  }],
  ['tracker editor', '[data-tracker-editor]', async () => {
    await row('quebec.bin').click();
    await page.locator('[data-tab-button="trackers"]').click();
    await page.locator('[data-tracker-edit]').click();
  }, async (d) => {
    await d.locator('[data-tracker-text]').fill('udp://tracker.example.org:6969/announce');
    await d.locator('[data-dialog-ok]').click();
  }],
  ['settings', '[data-settings-dialog]', async () => {
    await page.locator('[data-tool=settings]').click();
    await page.locator('[data-settings-dialog] [data-section-nav="speed"]').click();
    await page.locator('[data-settings-dialog] [data-section="speed"] [data-field="dlLimit"]').waitFor();
  }, (d) => d.locator('[data-dialog-ok]').click()],
];

test('with the engine stopped, every dialog whose request is in flight closes on Escape and ignores the late answer', async () => {
  for (const [name, selector, open, send] of DIALOGS) {
    await open();
    const dialog = page.locator(selector);
    await dialog.waitFor();
    freeze();
    try {
      await send(dialog);
      // The request hangs: OK waits, the rest of the dialog does not.
      if (name !== 'tag') await page.waitForFunction((s) => document.querySelector(`${s} [data-dialog-ok]`)?.disabled, selector);
      await page.keyboard.press('Escape');
      // Closed while the engine still holds the request: the answer had no part in it.
      await dialog.waitFor({ state: 'detached' });
    } finally {
      thaw();
    }
  }
  // The engine answers the requests it held, and the page has the answers once a later sync shows the
  // category and the tag they made; nothing opened or closed because of them.
  await page.locator('[data-sidebar] [data-entry="category:Romeo"]').waitFor();
  await page.locator('[data-sidebar] [data-entry="tag:sierra"]').waitFor();
  assert.equal(await page.locator('[role=dialog]').count(), 0);
});

test('a request past the 30 s limit shows its error, and its dialog can send again', async () => {
  await fromMenu('rename');
  const dialog = page.locator('[data-rename-dialog]');
  await dialog.locator('[data-name]').fill('tango.bin');
  freeze();
  try {
    const start = Date.now();
    await dialog.locator('[data-dialog-ok]').click();
    const toast = page.locator('[data-toast="error"]', { hasText: 'The engine did not answer within 30 s.' });
    // Not before the limit; how late after it depends on the machine's load.
    await toast.waitFor({ timeout: 120000 });
    const took = Date.now() - start;
    assert.ok(took >= 29500, `the error after ${took} ms`);
    assert.equal(await dialog.locator('[data-dialog-ok]').isEnabled(), true);
    assert.equal(await dialog.count(), 1, 'the dialog stays open with what was typed');
  } finally {
    thaw();
  }
  await dialog.locator('[data-dialog-ok]').click();
  await dialog.waitFor({ state: 'detached', timeout: 10000 });
  await engine.waitFor(async () => (await engine.torrents())[0].name === 'tango.bin', { what: 'the rename' });
});
