// Outside the shell the page never asks for an update: no silent check, no offer, no update controls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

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
