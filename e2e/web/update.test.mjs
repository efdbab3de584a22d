// Outside the shell the page never asks for an update: no silent check, no offer, no update controls.
// Inside it, the offer shows the whole version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { asInShell } from '../lib/fake_shell.mjs';

test('in a plain browser there is no update toast and no update controls', async () => {
  const engine = await startEngine();
  const browser = await openPage();
  try {
    const { page } = browser;
    const asked = [];
    page.on('framenavigated', (frame) => { if (frame.url().startsWith('kivo-')) asked.push(frame.url()); });
    page.on('request', (req) => { if (req.url().startsWith('kivo-')) asked.push(req.url()); });
    await page.locator('[data-tool=settings]').waitFor();
    // The shell's check would run 4 s after the page started.
    await page.waitForTimeout(5000);
    assert.deepEqual(asked, []);
    assert.equal(await page.locator('[data-toast]').count(), 0);
    await page.locator('[data-tool=settings]').click();
    await page.locator('[data-section-nav="about"]').click();
    await page.locator('[data-about]').waitFor();
    assert.equal(await page.locator('[data-update-controls]').count(), 0);
  } finally {
    await browser.close();
    await engine.dispose();
  }
});

test('the update offer shows the whole version, however long, without cutting it', async () => {
  const engine = await startEngine();
  const browser = await openPage(null);
  try {
    await asInShell(browser);
    const { page, errors } = browser;
    await page.goto(`${engine.url}/`, { waitUntil: 'commit' });
    // The silent check a few seconds after start, answered as the shell answers it.
    await page.waitForFunction(() => window.__commands?.some((c) => c.startsWith('kivo-checkupdate:')), null, { timeout: 30000 });
    const version = '9.128.40961-beta.20261217+build.4f0c2e9a7d';
    await page.evaluate((v) => window.__kivoUpdateResult({ status: 'available', version: v, notes: null }), version);
    const title = page.locator('[data-toast] [data-toast-title]');
    await title.waitFor();
    assert.equal(await title.textContent(), `New version ${version} is available`);
    // Every line of it is shown: nothing runs past the card or is cut with an ellipsis.
    const shown = await title.evaluate((el) => {
      const card = el.closest('[data-toast]').getBoundingClientRect();
      const text = document.createRange();
      text.selectNodeContents(el);
      const box = text.getBoundingClientRect();
      return { cut: el.scrollWidth > el.clientWidth, inside: box.left >= card.left && box.right <= card.right + 0.5 };
    });
    assert.deepEqual(shown, { cut: false, inside: true });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await engine.dispose();
  }
});
