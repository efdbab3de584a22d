// The settings dialog in Chromium against the real engine: every engine field saved and read back, the
// guards of the save object, the load-and-save cycle with the engine gone, and the page's own settings.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

let engine;
let browser;
let page;
let scratch;

before(async () => {
  engine = await startEngine();
  scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-settings-'));
  browser = await openPage();
  page = browser.page;
  await page.locator('[data-tool=settings]').waitFor();
});

after(async () => {
  await browser?.close();
  await engine?.dispose();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

afterEach(async () => {
  await page.unrouteAll({ behavior: 'wait' });
  if (await dialog().count()) {
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
  }
});

const dialog = () => page.locator('[data-settings-dialog]');
const field = (name) => dialog().locator(`[data-field="${name}"]`);
const check = (name) => dialog().locator(`[data-check="${name}"]`);
const save = () => dialog().locator('[data-dialog-ok]');

async function open(section) {
  await page.locator('[data-tool=settings]').click();
  await dialog().waitFor();
  if (section) await show(section);
}

async function show(section) {
  await dialog().locator(`[data-section-nav="${section}"]`).click();
  await dialog().locator(`[data-section="${section}"]`).waitFor();
}

async function saveAndClose() {
  await save().click();
  await dialog().waitFor({ state: 'detached', timeout: 10000 });
}

// One value per engine field that differs from what the engine starts with, and what app/preferences
// must hold after Save.
const EDITS = {
  downloads: [
    ['savePath', 'fill', () => path.join(scratch, 'saved')],
    ['tempPath', 'fill', () => path.join(scratch, 'partial')],
    ['startStopped', 'check'],
    ['preallocate', 'check'],
    ['incompleteExt', 'check'],
  ],
  speed: [
    ['dlLimit', 'fill', '100'],
    ['upLimit', 'fill', '50'],
    ['altDlLimit', 'fill', '30'],
    ['altUpLimit', 'fill', '20'],
    ['scheduler', 'check'],
    ['schedFrom', 'fill', '23:30'],
    ['schedTo', 'fill', '07:15'],
  ],
  connection: [
    ['listenPort', 'fill', '51413'],
    ['protocol', 'select', '1'],
    ['encryption', 'select', '1'],
    ['upnp', 'uncheck'],
    ['maxConnec', 'fill', '300'],
    ['maxConnecTorrent', 'fill', '80'],
    ['maxUploads', 'fill', '15'],
    ['maxUploadsTorrent', 'fill', '3'],
    ['memorySaver', 'check'],
    ['anonymous', 'check'],
    ['proxyType', 'select', 'SOCKS5'],
    ['proxyHost', 'fill', '10.1.2.3'],
    ['proxyPort', 'fill', '1081'],
    ['proxyAuth', 'check'],
    ['proxyUser', 'fill', 'kivo-user'],
    ['proxyPass', 'fill', 'kivo-pass'],
    ['proxyPeers', 'check'],
    ['proxyDns', 'uncheck'],
    ['netInterface', 'select', 'lo'],
  ],
  bittorrent: [
    ['dht', 'check'],
    ['pex', 'check'],
    ['lsd', 'check'],
    ['maxActiveDl', 'fill', '4'],
    ['maxActiveUp', 'fill', '2'],
    ['maxActiveTotal', 'fill', '7'],
    ['dontCountSlow', 'check'],
    ['maxRatioEnabled', 'check'],
    ['maxRatio', 'fill', '1.5'],
    ['maxSeedTimeEnabled', 'check'],
    ['maxSeedTime', 'fill', '90'],
    ['ratioAct', 'select', '1'],
  ],
};

const expectedPreferences = () => ({
  save_path: path.join(scratch, 'saved'),
  temp_path_enabled: true,
  temp_path: path.join(scratch, 'partial'),
  start_paused_enabled: true,
  preallocate_all: true,
  incomplete_files_ext: true,
  dl_limit: 102400,
  up_limit: 51200,
  alt_dl_limit: 30720,
  alt_up_limit: 20480,
  scheduler_enabled: true,
  schedule_from_hour: 23,
  schedule_from_min: 30,
  schedule_to_hour: 7,
  schedule_to_min: 15,
  listen_port: 51413,
  bittorrent_protocol: 1,
  encryption: 1,
  upnp: false,
  max_connec: 300,
  max_connec_per_torrent: 80,
  max_uploads: 15,
  max_uploads_per_torrent: 3,
  async_io_threads: 2,
  anonymous_mode: true,
  proxy_type: 4,
  proxy_ip: '10.1.2.3',
  proxy_port: 1081,
  proxy_auth_enabled: true,
  proxy_username: 'kivo-user',
  proxy_password: 'kivo-pass',
  proxy_peer_connections: true,
  proxy_hostname_lookup: false,
  current_network_interface: 'lo',
  dht: true,
  pex: true,
  lsd: true,
  queueing_enabled: true,
  max_active_downloads: 4,
  max_active_uploads: 2,
  max_active_torrents: 7,
  dont_count_slow_torrents: true,
  max_ratio_enabled: true,
  max_ratio: 1.5,
  max_seeding_time_enabled: true,
  max_seeding_time: 90,
  max_ratio_act: 1,
});

const value = (v) => (typeof v === 'function' ? v() : v);

async function apply([name, action, v]) {
  if (action === 'fill') await field(name).fill(value(v));
  else if (action === 'select') await field(name).selectOption(value(v));
  else if (action === 'check') await check(name).check();
  else await check(name).uncheck();
}

async function shows([name, action, v]) {
  if (action === 'fill' || action === 'select') return [name, await field(name).inputValue()];
  return [name, await check(name).isChecked()];
}

const shown = ([name, action, v]) => [name, action === 'fill' || action === 'select' ? value(v) : action === 'check'];

test('one changed value per engine field reaches app/preferences, and the next opening shows it', async () => {
  mkdirSync(path.join(scratch, 'saved'), { recursive: true });
  const before = await engine.get('app/preferences');
  assert.equal(before.proxy_type, 0);
  assert.equal(before.add_stopped_enabled, undefined, 'this engine has no add_stopped_enabled');

  await open('connection');
  assert.equal(await dialog().locator('[data-proxy-fields]').count(), 0, 'proxy type 0 shows no proxy fields');
  for (const [section, edits] of Object.entries(EDITS)) {
    await show(section);
    for (const edit of edits) await apply(edit);
  }
  // The ratio field was prefilled with 1 when ticked over the engine's -1; the seeding time with 1440.
  await saveAndClose();

  const after = await engine.get('app/preferences');
  const expected = expectedPreferences();
  const got = Object.fromEntries(Object.keys(expected).map((k) => [k, after[k]]));
  assert.deepEqual(got, expected);

  await open();
  for (const [section, edits] of Object.entries(EDITS)) {
    await show(section);
    for (const edit of edits) assert.deepEqual(await shows(edit), shown(edit), `${section}: ${edit[0]}`);
  }
});

test('ticking a seeding limit over the engine\'s -1 starts from 1 and 1440 minutes', async () => {
  await engine.post('app/setPreferences', {
    json: JSON.stringify({ max_ratio_enabled: false, max_seeding_time_enabled: false, max_ratio: -1, max_seeding_time: -1 }),
  });
  await open('bittorrent');
  await check('maxRatioEnabled').check();
  await check('maxSeedTimeEnabled').check();
  assert.equal(await field('maxRatio').inputValue(), '1');
  assert.equal(await field('maxSeedTime').inputValue(), '1440');
  await saveAndClose();
  const prefs = await engine.get('app/preferences');
  assert.deepEqual([prefs.max_ratio_enabled, prefs.max_ratio, prefs.max_seeding_time_enabled, prefs.max_seeding_time], [true, 1, true, 1440]);
});

test('an emptied "Max active downloads" saves unlimited and shows it so; ports of 65535 save as typed', async () => {
  await engine.post('app/setPreferences', { json: JSON.stringify({ max_active_downloads: 6, queueing_enabled: true }) });
  await open('bittorrent');
  await field('maxActiveDl').fill('');
  assert.equal(await field('maxActiveDl').getAttribute('placeholder'), 'Unlimited');
  await show('connection');
  await field('listenPort').fill('65535');
  await field('proxyType').selectOption('HTTP');
  await field('proxyPort').fill('65535');
  await check('proxyAuth').setChecked(false);
  const request = page.waitForRequest('**/api/v2/app/setPreferences');
  await saveAndClose();
  const sent = new URLSearchParams((await request).postData()).get('json');
  assert.ok(!/null/.test(sent), `nothing is sent as null: ${sent}`);
  const prefs = await engine.get('app/preferences');
  assert.deepEqual([prefs.max_active_downloads, prefs.listen_port, prefs.proxy_port, prefs.proxy_type], [-1, 65535, 65535, 1]);
  await open('bittorrent');
  assert.equal(await field('maxActiveDl').inputValue(), '');
});

// What the engine turns into something else without a word: the field says so before Save, and
// after Save and a new opening the field shows what the engine really keeps.
test('values the engine would not keep are refused or shown at the field, and what it stores is what the fields show again', async () => {
  await engine.post('app/setPreferences', { json: JSON.stringify({ max_connec: 500, queueing_enabled: true, max_ratio_enabled: false }) });
  const note = (name) => dialog().locator(`[data-note="${name}"]`);
  let posts = 0;
  page.on('request', (r) => { if (r.url().endsWith('/app/setPreferences')) posts++; });
  const savedPath = (await engine.get('app/preferences')).save_path;

  // Refused: nothing is sent, and Save shows the section of the field.
  const refused = [
    ['downloads', 'savePath', '', /^Enter a default save path/],
    ['downloads', 'savePath', 'relative/dir', /^Enter a full path, starting with \//],
    ['connection', 'maxConnec', '0', /^Enter a whole number from 1 to 2,147,483,647/],
    ['connection', 'maxConnec', '-5', /^Enter a whole number from 1/],
    ['connection', 'maxConnec', '1000000000000', /^Enter a whole number from 1/],
    // The engine would store it and listen on no port at all.
    ['connection', 'listenPort', '70000', /^Enter a whole port number from 1 to 65535/],
    ['connection', 'listenPort', '0', /^Enter a whole port number from 1 to 65535/],
  ];
  for (const [section, name, typed, message] of refused) {
    await open(section);
    await field(name).fill(typed);
    assert.match(await note(name).textContent(), message, `${name} ${typed}`);
    await show('speed');
    await save().click();
    await dialog().locator(`[data-section="${section}"]`).waitFor();
    assert.equal(posts, 0, `${name} ${typed} is not sent`);
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached' });
  }
  await open('bittorrent');
  await check('maxRatioEnabled').check();
  await field('maxRatio').fill('-1');
  assert.match(await note('maxRatio').textContent(), /^Enter a ratio of 0 or more/);
  await save().click();
  assert.equal(posts, 0);
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });

  // Shown and saved as the engine keeps them.
  await open('speed');
  await field('dlLimit').fill('99999999999');
  assert.match(await note('dlLimit').textContent(), /at most 2097151 KiB\/s: this saves 2097151/);
  await field('upLimit').fill('1.5');
  assert.match(await note('upLimit').textContent(), /whole KiB\/s: this saves 1\./);
  await show('connection');
  await field('maxConnecTorrent').fill('');
  await saveAndClose();
  const prefs = await engine.get('app/preferences');
  assert.deepEqual([prefs.dl_limit, prefs.up_limit, prefs.max_connec_per_torrent, prefs.save_path], [2097151 * 1024, 1024, -1, savedPath]);

  // A new page reads them back from the engine as they were shown.
  await page.reload();
  await page.locator('[data-tool=settings]').waitFor();
  await open('speed');
  assert.deepEqual([await field('dlLimit').inputValue(), await field('upLimit').inputValue()], ['2097151', '1']);
  assert.equal(await note('dlLimit').count(), 0);
  await show('connection');
  assert.equal(await field('maxConnecTorrent').inputValue(), '');
  assert.equal(await field('maxConnecTorrent').getAttribute('placeholder'), 'Unlimited');
});

test('a save whose first attempt cannot reach the engine is sent again after about 800 ms and closes', async () => {
  let calls = 0;
  await page.route('**/api/v2/app/setPreferences', (route) => (++calls === 1 ? route.abort() : route.continue()));
  await open('speed');
  await field('dlLimit').fill('77');
  const start = Date.now();
  await saveAndClose();
  const took = Date.now() - start;
  assert.equal(calls, 2);
  assert.ok(took >= 780, `closed after ${took} ms`);
  assert.equal((await engine.get('app/preferences')).dl_limit, 77 * 1024);
});

test('two aborted saves show the offline message; a rejection shows the first 120 characters of its text', async () => {
  await page.route('**/api/v2/app/setPreferences', (route) => route.abort());
  await open('speed');
  await save().click();
  const error = dialog().locator('[data-save-error]');
  await error.waitFor({ timeout: 5000 });
  assert.match(await error.textContent(), /^Couldn't save: the download engine isn't responding/);
  assert.equal(await save().isEnabled(), true);

  await page.unrouteAll({ behavior: 'wait' });
  const long = `Bad value ${'x'.repeat(300)}`;
  await page.route('**/api/v2/app/setPreferences', (route) => route.fulfill({ status: 400, body: long }));
  await save().click();
  await dialog().locator('[data-save-error]', { hasText: 'rejected' }).waitFor();
  assert.equal(await error.textContent(), `The engine rejected these settings: ${long.slice(0, 120)}`);
  // Closing clears the error; the next opening starts without it.
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
  await page.unrouteAll({ behavior: 'wait' });
  await open('speed');
  assert.equal(await dialog().locator('[data-save-error]').count(), 0);
});

test('with the engine down the page\'s own sections work; the engine\'s show "…" and cannot be saved', async () => {
  await engine.stop();
  try {
    await open('general');
    await dialog().locator('[data-load-failed]').waitFor();
    assert.match(await dialog().locator('[data-load-failed]').textContent(), /Couldn't load settings from the engine/);
    const was = await check('completeSound').isChecked();
    await check('completeSound').setChecked(!was);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.prefs')).completeSound), !was);
    await check('completeSound').setChecked(was);
    for (const section of ['downloads', 'speed', 'connection', 'bittorrent', 'about']) {
      await dialog().locator(`[data-section-nav="${section}"]`).click();
      await dialog().locator('[data-section-waiting]').waitFor();
      if (section !== 'about') assert.equal(await save().isDisabled(), true, section);
    }
    await show('behavior');
    await check('confirmDelete').uncheck();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.prefs')).confirmDelete), false);
    await check('confirmDelete').check();
  } finally {
    await engine.start();
  }
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
  await open('about');
  await dialog().locator('[data-about]').waitFor();
  assert.equal(await dialog().locator('[data-load-failed]').count(), 0);
});

test('the section shown last comes back; "about" waits for the engine preferences', async () => {
  let release;
  const held = new Promise((r) => (release = r));
  await page.route('**/api/v2/app/preferences', async (route) => {
    await held;
    await route.continue();
  });
  await open('about');
  await dialog().locator('[data-section-waiting]').waitFor();
  release();
  await dialog().locator('[data-about]').waitFor();
  await page.keyboard.press('Escape');
  await dialog().waitFor({ state: 'detached' });
  await open();
  assert.equal(await dialog().locator('[data-section]').getAttribute('data-section'), 'about');
  // Only the engine sections have the footer.
  assert.equal(await save().count(), 0);
  await show('bittorrent');
  assert.equal(await save().count(), 1);
});

test('outside the shell: no shell controls, the version reads "v…", the default-handler button stays', async () => {
  await open('general');
  assert.equal(await check('autostart').count(), 0);
  await dialog().locator('[data-set-default]').click();
  assert.equal(await dialog().locator('[data-set-default]').textContent(), 'Set as default');
  await show('behavior');
  assert.equal(await check('askOnClose').count(), 0);
  assert.equal(await check('closeToTray').count(), 0);
  await show('downloads');
  assert.equal(await dialog().locator('[data-browse]').count(), 0);
  assert.equal(await dialog().locator('[data-data-folder]').count(), 0);
  await show('about');
  assert.equal((await dialog().locator('[data-version]').textContent()).trim(), 'v…');
  assert.equal(await dialog().locator('[data-install-kind]').count(), 0);
  assert.equal(await dialog().locator('[data-open-logs]').count(), 0);
  assert.match(await dialog().locator('[data-site]').textContent(), /Official site · kivo\.app/);
});

test('auto-clean choices store at once and show their hint', async () => {
  await open('general');
  for (const [choice, hint] of [['files', /cannot be undone/], ['list', /files are kept/], ['off', null]]) {
    await dialog().locator(`[data-auto-remove-choice="${choice}"]`).click();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.prefs')).autoRemoveOnComplete), choice);
    const shownHint = dialog().locator('[data-auto-remove-hint]');
    if (hint) assert.match(await shownHint.textContent(), hint);
    else assert.equal(await shownHint.count(), 0);
  }
});

test('the upload mode of an engine with upload blocking: warning, Cancel, "Turn it on" and the key sent', async () => {
  // This engine lacks the extension; its answer gets the key the extension adds.
  await page.route('**/api/v2/app/preferences', async (route) => {
    const res = await route.fetch();
    await route.fulfill({ response: res, json: { ...(await res.json()), upload_disabled_mode: 0 } });
  });
  await open('speed');
  const mode = field('uploadMode');
  await mode.waitFor();
  await mode.selectOption('2');
  const warning = dialog().locator('[data-upload-warning]');
  await warning.waitFor();
  await warning.locator('[data-upload-warn-cancel]').click();
  assert.equal(await mode.inputValue(), '0');
  assert.equal(await field('upLimit').isDisabled(), false);

  await mode.selectOption('2');
  await warning.locator('[data-check="uploadWarnDontShow"]').check();
  await warning.locator('[data-upload-warn-ok]').click();
  assert.equal(await mode.inputValue(), '2');
  assert.equal(await field('upLimit').isDisabled(), true);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('kivo.prefs')).uploadWarnAck), true);

  await mode.selectOption('1');
  assert.equal(await warning.count(), 0);
  const sent = page.waitForRequest('**/api/v2/app/setPreferences');
  await saveAndClose();
  const json = JSON.parse(new URLSearchParams((await sent).postData()).get('json'));
  assert.equal(Object.keys(json).at(-1), 'upload_disabled_mode');
  assert.equal(json.upload_disabled_mode, 1);
});

test('without upload blocking the upload card is missing and the key is not sent', async () => {
  await open('speed');
  assert.equal(await dialog().locator('[data-upload-mode]').count(), 0);
  const sent = page.waitForRequest('**/api/v2/app/setPreferences');
  await saveAndClose();
  const json = JSON.parse(new URLSearchParams((await sent).postData()).get('json'));
  assert.equal('upload_disabled_mode' in json, false);
});

test('the theme and the language survive a reload', async () => {
  await open('interface');
  await dialog().locator('[data-theme-tile="nord"]').click();
  await field('language').selectOption('ko');
  await page.keyboard.press('Escape');
  await page.reload();
  await page.locator('[data-tool=settings]').waitFor();
  const state = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    base: document.documentElement.style.getPropertyValue('--bg-base'),
  }));
  assert.deepEqual(state, { lang: 'ko', base: '#2e3440' });
  await open('interface');
  assert.equal(await dialog().locator('[data-theme-tile="nord"]').getAttribute('aria-pressed'), 'true');
  assert.equal(await field('language').inputValue(), 'ko');
  // Back to the defaults, for the tests that read English texts.
  await dialog().locator('[data-theme-tile="system"]').click();
  await field('language').selectOption('en');
});
