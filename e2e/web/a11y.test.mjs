// Every view of the page, in every theme, scanned by axe-core in Chromium against the real engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { AxeBuilder } from '@axe-core/playwright';
import axe from 'axe-core';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { ROW_WAIT_MS, openPage } from '../lib/browser.mjs';
import { asInShell } from '../lib/fake_shell.mjs';
import { freePort } from '../lib/ports.mjs';
import { holdChecking, movable, putInEveryState, startMoving } from '../lib/row_states.mjs';
import { TEST_PLUGIN, startSearchServer } from '../lib/search_server.mjs';

const THEMES = ['light', 'dark', 'nord', 'dracula', 'catppuccin', 'rosepine', 'gruvbox', 'solarized'];
const SECTIONS = ['general', 'interface', 'behavior', 'downloads', 'speed', 'connection', 'bittorrent', 'about'];
const RSS_ON = { RSS: { 'Session\\EnableProcessing': 'true', 'AutoDownloader\\EnableProcessing': 'true' } };
const MAGNET = 'magnet:?xt=urn:btih:5ea1c0ffee5ea1c0ffee5ea1c0ffee5ea1c0ffee&dn=kestrel&tr=udp%3A%2F%2F127.0.0.1%3A9%2Fannounce';

let engine;
let files;
let feeds;
let search;
let made;
let album;

before(async () => {
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-a11y-'));
  search = await startSearchServer();
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  feeds = http.createServer((req, res) => {
    res.setHeader('content-type', 'application/rss+xml');
    res.end(`<?xml version="1.0"?><rss version="2.0"><channel><title>Birds</title><link>${base}/</link><description>d</description>`
      + '<item><title>kestrel alpha</title><guid>k</guid><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>'
      + `<enclosure url="${base}/k.torrent" type="application/x-bittorrent" length="1"/></item></channel></rss>`);
  });
  await new Promise((resolve) => feeds.listen(port, '127.0.0.1', resolve));
  engine = await startEngine({ settings: RSS_ON, env: { KIVO_SEARCH_SERVER: search.base } });
  await engine.post('torrents/createCategory', { category: 'Birds', savePath: '' });
  made = {};
  for (const name of ['kestrel-alpha.bin', 'osprey-bravo.bin']) {
    made[name] = makeTorrent(files, name);
    await engine.addTorrentFile(made[name].torrent, { savepath: made[name].dataDir, tags: 'raptor', ...(name.startsWith('k') ? { category: 'Birds' } : {}) });
  }
  // Kestrel's file is skipped, for the files tab's look of a file that is not downloaded.
  const kestrel = await engine.waitFor(async () => (await engine.torrents()).find((t) => t.name === 'kestrel-alpha.bin'), { what: 'kestrel listed' });
  await engine.post('torrents/filePrio', { hash: kestrel.hash, id: '0', priority: '0' });
  // A torrent of several files, for the add dialog's file list.
  const folder = path.join(files, 'album');
  mkdirSync(folder);
  for (const name of ['one.flac', 'two.flac', 'cover.jpg']) writeFileSync(path.join(folder, name), Buffer.alloc(20000, name));
  album = path.join(files, 'album.torrent');
  execFileSync('mktorrent', ['-a', 'http://127.0.0.1:9/announce', '-l', '15', '-o', album, folder], { stdio: 'ignore' });
  await engine.post('search/installPlugin', { sources: TEST_PLUGIN });
  await engine.post('rss/addFeed', { url: `${base}/birds.xml`, path: 'Birds' });
  await engine.waitFor(async () => (await engine.get('search/plugins')).length > 0, { timeoutMs: 60000, what: 'the search plugin installed' });
});

after(async () => {
  await engine?.dispose();
  search?.close();
  feeds?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

/** The findings of one scan, one line per rule and view. */
function describe(view, theme, violations) {
  return violations.map((v) => `${theme} / ${view}: ${v.id} (${v.impact}) at ${v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(', ')}`
    + (v.id === 'color-contrast' ? ` — ${v.nodes[0].any[0]?.message}` : ''));
}

/** The rules that colours decide: all a theme changes. */
const COLOUR_RULES = ['color-contrast', 'link-in-text-block'];

/**
 * Scans the page as it is, or only the part `within` (a dialog or a menu over a page scanned before).
 * In the first theme every rule runs; the other themes change only colours, so they run the colour
 * rules alone. axe-core is put into the page once, since the page is never reloaded: injecting it anew
 * for each of the many scans would take most of their time.
 */
async function scanner(page, found) {
  await page.evaluate(axe.source);
  return async (view, theme, full, within) => {
    // Dialogs and menus rise in with a short animation: scan them where they rest.
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
    const start = Date.now();
    const violations = await page.evaluate(async ([selector, rules]) => {
      const options = { resultTypes: ['violations'], ...(rules ? { runOnly: { type: 'rule', values: rules } } : {}) };
      const result = await window.axe.run(selector ? { include: [selector] } : document, options);
      return result.violations.map(({ id, impact, nodes }) => ({
        id, impact, nodes: nodes.map((n) => ({ target: n.target, any: n.any.map((a) => ({ message: a.message })) })),
      }));
    }, [within ?? null, full ? null : COLOUR_RULES]);
    if (process.env.KIVO_A11Y_TIMES) console.log(`${theme} / ${view}: ${Date.now() - start} ms`);
    found.push(...describe(view, theme, violations));
  };
}

const menuItem = (page, id) => page.locator(`[data-context-menu] [data-item="${id}"]`);
const row = (page, name) => page.locator('tbody tr[data-hash]', { hasText: name });

async function closeWith(page, key, gone) {
  await page.keyboard.press(key);
  await page.locator(gone).waitFor({ state: 'detached' });
}

/** Opens a dialog with `open`, scans it and closes it with Escape. */
async function dialog(scan, page, view, selector, open, theme, full) {
  await open();
  await page.locator(selector).first().waitFor();
  await scan(view, theme, full, selector);
  await closeWith(page, 'Escape', selector);
}

async function setTheme(page, theme) {
  await page.locator('[data-tool=settings]').click();
  await page.locator('[data-section-nav="interface"]').click();
  await page.locator(`[data-theme-tile="${theme}"]`).click();
  await page.waitForFunction((id) => JSON.parse(localStorage.getItem('kivo.theme') ?? '{}').mode === id, theme);
  await closeWith(page, 'Escape', '[data-settings-dialog]');
}

async function scanTheme(page, scan, theme, full) {
  await setTheme(page, theme);
  const list = page.locator('[data-view=torrents]');
  await list.click();
  await row(page, 'kestrel').click();
  await page.locator('[data-detail-name]').waitFor();
  await scan('list, detail General', theme, full);
  for (const tab of ['trackers', 'peers', 'files']) {
    await page.locator(`[data-tab-button="${tab}"]`).click();
    await page.locator(`[data-detail-panel][data-tab="${tab}"]`).waitFor();
    if (tab === 'trackers') await page.locator('[data-detail-panel] tbody tr').first().waitFor();
    if (tab === 'files') await page.locator('[data-detail-panel] [data-file-row], [data-detail-panel] tbody tr').first().waitFor();
    await scan(`detail ${tab}`, theme, full, '[data-detail-panel]');
  }
  await page.locator('[data-tab-button="trackers"]').click();
  await dialog(scan, page, 'tracker editor', '[data-tracker-editor]', () => page.locator('[data-tracker-edit]').click(), theme, full);
  await page.locator('[data-tab-button="general"]').click();

  // Menus: a torrent's (with a submenu open), the header's, the list's and the sidebar's.
  await row(page, 'kestrel').click({ button: 'right' });
  await menuItem(page, 'category').click();
  await page.locator('[data-submenu]').waitFor();
  await scan('row menu', theme, full, '[data-context-menu]');
  await closeWith(page, 'Escape', '[data-context-menu]');
  for (const [view, target] of [
    ['header menu', page.locator('thead th[data-col="name"]')],
    ['list menu', page.locator('[data-torrent-list]')],
    ['sidebar menu', page.locator('[data-sidebar]')],
    ['category menu', page.locator('[data-sidebar] [data-menu-kind]', { hasText: 'Birds' })],
  ]) {
    const box = await target.first().boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height - 4, { button: 'right' });
    await page.locator('[data-context-menu]').waitFor();
    await scan(view, theme, full, '[data-context-menu]');
    await closeWith(page, 'Escape', '[data-context-menu]');
  }

  // The torrent's dialogs, from its menu.
  for (const [id, selector] of [['speedLimit', '[data-speed-limit-dialog]'], ['rename', '[data-rename-dialog]'], ['setLocation', '[data-move-dialog]']]) {
    await dialog(scan, page, `${id} dialog`, selector, async () => {
      await row(page, 'kestrel').click({ button: 'right' });
      await menuItem(page, id).click();
    }, theme, full);
  }
  await dialog(scan, page, 'delete dialog', '[data-delete-dialog]', () => page.locator('[data-tool="delete"]').click(), theme, full);
  for (const [id, selector] of [['newCategory', '[data-category-dialog]'], ['newTag', '[data-tag-dialog]']]) {
    await dialog(scan, page, `${id} dialog`, selector, async () => {
      await page.locator('[data-sidebar]').click({ button: 'right', position: { x: 20, y: 4 } });
      await menuItem(page, id).click();
    }, theme, full);
  }
  await dialog(scan, page, 'statistics', '[data-stats-dialog]', () => page.locator('[data-tool=stats]').click(), theme, full);
  await dialog(scan, page, 'creator', '[data-creator-dialog]', () => page.locator('[data-tool=creator]').click(), theme, full);
  await dialog(scan, page, 'palette', '[data-layer=palette]', () => page.keyboard.press('Control+k'), theme, full);
  await dialog(scan, page, 'palette, no match', '[data-layer=palette]', async () => {
    await page.keyboard.press('Control+k');
    await page.locator('[data-palette-input]').fill('zzqx');
    await page.locator('[data-palette-empty]', { hasText: 'No results' }).waitFor();
  }, theme, full);
  await dialog(scan, page, 'add dialog, files', '[data-add-dialog]', async () => {
    await page.locator('[data-tool=add]').click();
    await page.locator('[data-add-dialog] [data-file-chooser]').setInputFiles([album]);
    await page.locator('[data-add-dialog] [data-file-path]').first().waitFor();
    // One file left out, as the user leaves it.
    await page.locator('[data-add-dialog] [data-file-path]').last().uncheck();
  }, theme, full);
  await dialog(scan, page, 'add dialog, magnet', '[data-add-dialog]', async () => {
    await page.locator('[data-tool=add]').click();
    await page.locator('[data-add-dialog] [data-links]').fill(`${MAGNET}\n${MAGNET}2\n${MAGNET}3`);
  }, theme, full);
  await dialog(scan, page, 'close dialog', '[data-close-dialog]', () => page.locator('[data-titlebar] button[aria-label="Close"]').click(), theme, full);

  // Every section of the settings.
  await page.locator('[data-tool=settings]').click();
  for (const section of SECTIONS) {
    await page.locator(`[data-section-nav="${section}"]`).click();
    await page.locator(`[data-section="${section}"]`).waitFor();
    await page.locator('[data-section-waiting]').waitFor({ state: 'detached' });
    await scan(`settings ${section}`, theme, full, '[data-settings-dialog]');
  }
  await closeWith(page, 'Escape', '[data-settings-dialog]');

  // RSS with its feed, search with results and its plugin manager.
  await page.locator('[data-view=rss]').click();
  await page.locator('[data-feed]').first().click();
  await page.locator('[data-article]').first().waitFor({ timeout: 30000 });
  await scan('rss', theme, full);
  await page.locator('[data-view=search]').click();
  await page.locator('[data-search-view]').waitFor();
  if ((await page.locator('[data-result]').count()) === 0) {
    await page.locator('[data-search-query]').fill('birds');
    await page.locator('[data-search-query]').press('Enter');
  }
  await page.locator('[data-search-reset]').waitFor({ timeout: 30000 });
  await page.locator('[data-result]').first().waitFor();
  await scan('search', theme, full);
  await page.locator('[data-plugin-toggle]').click();
  await page.locator('[data-plugin-manager]').waitFor();
  await scan('search plugins', theme, full, '[data-plugin-manager]');
  await page.locator('[data-plugin-toggle]').click();
  await page.locator('[data-plugin-manager]').waitFor({ state: 'detached' });
  await page.locator('[data-view=torrents]').click();
}

test('no view in any theme has an accessibility violation', { timeout: 900000 }, async () => {
  // As in the shell, with the title bar.
  const p = await openPage(null);
  await asInShell(p);
  const { page, errors, close } = p;
  await page.goto(`${engine.url}/`, { waitUntil: 'commit' });
  const found = [];
  try {
    await page.locator('tbody tr[data-hash]').nth(1).waitFor({ timeout: ROW_WAIT_MS });
    const scan = await scanner(page, found);
    for (const [i, theme] of THEMES.entries()) await scanTheme(page, scan, theme, i === 0);
  } finally {
    await close();
  }
  assert.deepEqual(found, []);
  assert.deepEqual(errors, []);
});

test('the sign-in view has no accessibility violation in any theme', async () => {
  const { page, close } = await openPage(undefined, { signedIn: false });
  const found = [];
  try {
    for (const [i, theme] of THEMES.entries()) {
      await page.evaluate((id) => localStorage.setItem('kivo.theme', JSON.stringify({ mode: id, accent: null })), theme);
      await page.reload();
      await page.locator('input[autocomplete=current-password]').waitFor();
      const builder = new AxeBuilder({ page });
      const { violations } = await (i === 0 ? builder : builder.withRules(COLOUR_RULES)).analyze();
      found.push(...describe('sign-in', theme, violations));
    }
  } finally {
    await close();
  }
  assert.deepEqual(found, []);
});

/** Chromium's own accessibility tree of the page, as a screen reader gets it: the nodes it exposes. */
async function axTree(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const exposed = nodes.filter((n) => !n.ignored).map((n) => {
    const props = Object.fromEntries((n.properties ?? []).map((p) => [p.name, p.value.value]));
    return { id: n.nodeId, parent: n.parentId, role: n.role?.value, name: n.name?.value ?? '', props };
  });
  const within = (node, test) => {
    for (let at = byId.get(node.parent); at; at = byId.get(at.parentId)) if (test(at)) return true;
    return false;
  };
  return { nodes: exposed, within, byRole: (role) => exposed.filter((n) => n.role === role) };
}

test('a screen reader hears each row by its torrent, each header by its label, and the menu, the settings, a field and a toast', async () => {
  const { page, errors, close } = await openPage(null);
  await page.goto(`${engine.url}/`, { waitUntil: 'commit' });
  try {
    await page.locator('tbody tr[data-hash]').nth(1).waitFor({ timeout: ROW_WAIT_MS });
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Accessibility.enable');
    let tree = await axTree(cdp);
    const torrents = (await engine.torrents()).map((t) => t.name).sort();
    const rows = tree.byRole('row').filter((r) => torrents.some((name) => r.name.startsWith(name)));
    // The name first, then the status a sighted user reads at a glance; never the row's tooltip.
    assert.deepEqual(rows.map((r) => r.name.split(', ')[0]).sort(), torrents);
    for (const r of rows) assert.match(r.name, /^[\w.-]+, (Downloading|Seeding|Stalled|Queued|Checking|Stopped|Done|Moving|Error)$/);
    assert.deepEqual(tree.byRole('columnheader').map((h) => h.name),
      ['Name', 'Size', 'Progress', 'Status', 'Seeds', 'Avail.', 'Down', 'Up', 'ETA', 'Ratio']);
    // The resize grips are the pointer's alone.
    assert.deepEqual(tree.nodes.filter((n) => /resize/i.test(n.name)), []);

    // The torrent's menu is named by its torrent.
    await row(page, 'kestrel').click({ button: 'right' });
    await page.locator('[data-context-menu]').waitFor();
    tree = await axTree(cdp);
    assert.deepEqual(tree.byRole('menu').map((m) => m.name), ['kestrel-alpha.bin']);
    await closeWith(page, 'Escape', '[data-context-menu]');

    // The settings dialog is the settings whatever its section; a list is named by its label alone.
    await page.locator('[data-tool=settings]').click();
    await page.locator('[data-section="general"]').waitFor();
    await page.locator('[data-section-waiting]').waitFor({ state: 'detached' });
    tree = await axTree(cdp);
    assert.deepEqual(tree.byRole('dialog').map((d) => d.name), ['Settings']);
    assert.ok(tree.byRole('combobox').some((c) => c.name === 'When all downloads finish'),
      tree.byRole('combobox').map((c) => c.name).join(' | '));
    await closeWith(page, 'Escape', '[data-settings-dialog]');

    // A toast comes into a live region that was there before it, so it is announced as it shows.
    tree = await axTree(cdp);
    const regions = tree.nodes.filter((n) => n.props.live === 'polite' && n.role === 'status');
    assert.equal(regions.length, 1, 'one live region for the toasts before any toast');
    await row(page, 'osprey').click();
    await page.locator('[data-tool="delete"]').click();
    await page.locator('[data-delete-dialog] [data-dialog-ok]').click();
    await page.locator('[data-toast]').waitFor();
    tree = await axTree(cdp);
    const title = tree.nodes.find((n) => n.role === 'StaticText' && n.name === '1 torrent(s) removed');
    assert.ok(title && tree.within(title, (at) => at.nodeId === regions[0].id), 'the toast lies in the live region');
    await page.locator('[data-toast-action]').click();
    await row(page, 'osprey').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

/**
 * Lets the page's syncs through only when told: the list then holds what the engine showed at that
 * moment, so that states the engine passes through (checking, moving) stay on screen for the scans.
 */
async function holdSyncs(page) {
  const held = [];
  const handler = async (route) => {
    await new Promise((resolve) => held.push(resolve));
    await route.fallback().catch(() => {});
  };
  await page.route('**/api/v2/sync/maindata**', handler);
  return {
    /** Lets the syncs waiting now go on; later ones wait again. */
    pass: () => held.splice(0).forEach((go) => go()),
    release: async () => {
      await page.unroute('**/api/v2/sync/maindata**', handler);
      held.splice(0).forEach((go) => go());
    },
  };
}

test('a list with a torrent in every state, selected, hovered, focused and striped, has no accessibility violation in any theme', { timeout: 900000 }, async () => {
  const dir = mkdtempSync(path.join(files, 'states-'));
  await putInEveryState(engine, dir);
  const moving = await movable(engine, dir);
  await holdChecking(engine, dir);
  const elsewhere = mkdtempSync(path.join(existsSync('/dev/shm') ? '/dev/shm' : '/var/tmp', 'kivo-e2e-moved-'));
  const p = await openPage(null);
  await asInShell(p);
  const { page, errors, close } = p;
  const found = [];
  const shown = (state) => page.locator(`tbody tr[data-hash][data-state="${state}"]`);
  let syncs;
  try {
    await page.goto(`${engine.url}/`, { waitUntil: 'commit' });
    await shown('missingFiles').waitFor({ timeout: ROW_WAIT_MS });
    syncs = await holdSyncs(page);
    // One sync while the engine moves one torrent and checks another; the list then keeps it.
    for (let round = 1; ; round++) {
      await startMoving(engine, moving, elsewhere);
      syncs.pass();
      const caught = await page.waitForFunction(() => document.querySelector('tbody tr[data-state="moving"]'), null, { timeout: 10000 })
        .then(() => true, () => false);
      if (caught) break;
      assert.ok(round < 5, 'the list never showed the torrent while it moved');
      await engine.waitFor(async () => (await engine.torrents({ hashes: moving.hash }))[0].state !== 'moving', { timeoutMs: 60000 });
    }
    const states = await page.locator('tbody tr[data-hash]').evaluateAll((rows) => rows.map((r) => r.dataset.state));
    for (const state of ['moving', 'pausedDL', 'pausedUP', 'forcedUP', 'stalledUP', 'forcedDL', 'stalledDL', 'queuedDL', 'forcedMetaDL', 'error', 'missingFiles']) {
      assert.ok(states.includes(state), `${state} in ${states}`);
    }
    assert.ok(states.some((s) => s.startsWith('checking')), `checking in ${states}`);
    const rows = page.locator('tbody tr[data-hash]');
    const count = await rows.count();
    const scan = await scanner(page, found);
    for (const [i, theme] of THEMES.entries()) {
      await setTheme(page, theme);
      // Nothing selected but the first row; the fourth focused from the keyboard, the sixth hovered.
      await rows.first().click();
      for (let k = 0; k < 3; k++) await page.keyboard.press('Control+ArrowDown');
      await rows.nth(5).hover();
      await scan('rows in every state', theme, i === 0, '[data-torrent-list]');
      // Every row selected.
      await page.keyboard.press('Control+a');
      await page.waitForFunction((n) => document.querySelectorAll('tbody tr[aria-selected="true"]').length === n, count);
      await rows.nth(count - 2).hover();
      await scan('rows in every state, selected', theme, i === 0, '[data-torrent-list]');
    }
  } finally {
    await syncs?.release();
    await close();
    await engine.post('torrents/delete', { hashes: 'all', deleteFiles: 'false' }).catch(() => {});
    rmSync(elsewhere, { recursive: true, force: true });
  }
  assert.deepEqual(found, []);
  assert.deepEqual(errors.filter((e) => !/maindata/.test(e)), []);
});
