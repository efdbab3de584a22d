// The default search plugins in Chromium against the real engine: a page built with a loopback
// download site offers them to an engine without plugins, fetches nothing before the user agrees,
// reports a failed install like any other, and after the click searches with both.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';
import { DEFAULT_PLUGIN_NAMES, defaultRow, startSearchServer } from '../lib/search_server.mjs';
import { buildWebui } from '../lib/webui_build.mjs';

let server;
let webui;
let engine;
let browser;
let page;

before(async () => {
  server = await startSearchServer();
  webui = await buildWebui({ KIVO_DOWNLOAD_SITE_URL: server.base });
  engine = await startEngine({ webui: webui.root, env: { KIVO_SEARCH_SERVER: server.base } });
  browser = await openPage();
  page = browser.page;
  await page.locator('[data-view=torrents]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  webui?.dispose();
  server?.close();
});

// The engine answers nothing while it runs Python for its plugins, which takes seconds on a loaded
// machine. The page bounds its own steps (an engine request gives up after 30 s): the view reaches each
// state after at most two requests and its settle time, so the test waits that long.
const PAGE_STEPS_MS = 2 * 30000 + 5000;

const fetchedDefaults = () => server.requests.filter((p) => p.startsWith('/uploads/'));
const toast = (text) => page.locator('[data-toast]', { hasText: text });
const offer = () => page.locator('[data-default-plugins]');

test('an engine without plugins is offered the two from the download site; nothing is fetched before the click', async () => {
  await page.locator('[data-view=search]').click();
  await page.locator('[data-search-no-plugins]').waitFor({ timeout: PAGE_STEPS_MS });
  assert.equal(
    await offer().locator('[data-default-plugins-offer]').textContent(),
    `Kivo can install these search plugins from 127.0.0.1:${server.port}. They are Python programs that the engine runs.`,
  );
  assert.deepEqual(await offer().locator('[data-default-plugin]').allTextContents(), ['internetarchive.py', 'academictorrents.py']);
  assert.equal(await offer().locator('[data-default-plugin]').first().getAttribute('title'),
    `${server.base}/uploads/kivo/plugins/internetarchive.py`);
  // Showing the view again offers again and still installs nothing.
  await page.locator('[data-view=torrents]').click();
  await page.locator('[data-view=search]').click();
  await offer().waitFor({ timeout: PAGE_STEPS_MS });
  assert.deepEqual(fetchedDefaults(), []);
  assert.deepEqual(await engine.get('search/plugins'), []);
});

test('a site that cannot serve them: the install fails as any plugin install does, and the offer stays', async () => {
  server.servesDefaults = false;
  await offer().locator('[data-default-plugins-install]').click();
  assert.equal(await offer().locator('[data-default-plugins-install]').isDisabled(), true);
  await toast("Couldn't add the plugin").waitFor({ timeout: PAGE_STEPS_MS });
  assert.deepEqual(fetchedDefaults().sort(), DEFAULT_PLUGIN_NAMES.map((n) => `/uploads/kivo/plugins/${n}.py`).sort());
  assert.deepEqual(await engine.get('search/plugins'), []);
  await page.locator('[data-default-plugins-install]:enabled').waitFor({ timeout: PAGE_STEPS_MS });
});

test('after the click both are installed and a search returns the results of each', async () => {
  server.servesDefaults = true;
  await offer().locator('[data-default-plugins-install]').click();
  await toast('Added 2 source(s)').waitFor({ timeout: PAGE_STEPS_MS });
  await page.locator('[data-search-empty]', { hasText: 'No results' }).waitFor({ timeout: PAGE_STEPS_MS });
  assert.deepEqual((await engine.get('search/plugins')).map((p) => [p.name, p.enabled]).sort(),
    DEFAULT_PLUGIN_NAMES.map((n) => [n, true]).sort());

  await page.locator('[data-search-query]').fill('birds');
  await page.locator('[data-search-query]').press('Enter');
  await page.locator('[data-search-reset]').waitFor({ timeout: PAGE_STEPS_MS });
  assert.deepEqual((await page.locator('[data-result-name]').allTextContents()).sort(),
    DEFAULT_PLUGIN_NAMES.map((n) => defaultRow(n).name).sort());
  assert.deepEqual(browser.errors, []);
});
