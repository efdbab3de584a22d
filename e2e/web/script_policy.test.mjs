// The page's script policy in Chromium against the real engine: the page loads, draws and starts its
// worker under it without a refusal, and markup that reaches the page runs no script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { INJECTIONS, injectionOutcome, injectionSetup, pageWorkerPath, pageWorkerRoundTrip } from '../lib/injections.mjs';

test('the page runs, draws and starts its worker under its policy, and an inline script injected into it does not run', async () => {
  const engine = await startEngine();
  const browser = await openPage(null);
  try {
    const { context, page, errors } = browser;
    // Every refusal from the first byte of the page on.
    await context.addInitScript(() => {
      window.__pageViolations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__pageViolations.push(`${e.effectiveDirective} ${e.blockedURI}`));
    });
    await page.goto(`${engine.url}/`);
    await page.locator('[data-toolbar]').waitFor();
    await page.locator('.torrent-table tr').first().waitFor();
    const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
    assert.match(policy, /script-src 'self';/);
    // The settings dialog draws as well.
    await page.locator('[data-tool=settings]').click();
    await page.locator('[data-section-nav="about"]').click();
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(pageWorkerRoundTrip, pageWorkerPath()), 'replied');
    assert.deepEqual(await page.evaluate(() => window.__pageViolations), []);
    assert.deepEqual(errors, []);

    await page.evaluate(injectionSetup);
    for (const { run } of INJECTIONS) await page.evaluate(run);
    const outcome = await page.waitForFunction(injectionOutcome, null, { timeout: 20000 }).then((h) => h.jsonValue());
    assert.deepEqual(outcome.ran, [], 'injected script ran');
    assert.ok(outcome.violations.length >= 3, JSON.stringify(outcome.violations));
  } finally {
    await browser.close();
    await engine.dispose();
  }
});
