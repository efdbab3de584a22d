// The torrent creator in the real window: the engine (4.5.2) has no creator of its own, so the shell
// makes the torrent and the page adds it, seeding from the source folder; a second engine on loopback
// then downloads it from Kivo's engine.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startKivo, waitFor } from '../lib/kivo.mjs';
import { freePort } from '../lib/ports.mjs';
import { Seeder, writeFiles } from '../lib/seeder.mjs';

const TRACKERS = ['udp://tracker.example.invalid:6969/announce', 'http://tracker.example.invalid/announce'];
const FILES = { 'one.bin': 1 << 20, 'sub/two.bin': 300000, 'three.txt': 17 };

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-creator-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

// The engine's Web API, signed in with the login Kivo leaves for the user.
let kivo;
function engine(endpoint, params) {
  return kivo.home.engineApi(`${endpoint}${params ? `?${new URLSearchParams(params)}` : ''}`);
}

// Fills a field the way typing does: the value, then an input event for the page's binding.
const FILL = `
const [selector, value] = arguments;
const el = document.querySelector(selector);
if (el.type === 'checkbox') { el.checked = value; el.dispatchEvent(new Event('change', { bubbles: true })); }
else { el.value = value; el.dispatchEvent(new Event('input', { bubbles: true })); }
return true;`;

test('a folder becomes a private torrent that Kivo seeds and a second engine downloads byte for byte', async () => {
  const source = path.join(scratch, 'Field Recordings');
  const files = writeFiles(source, FILES);
  kivo = await startKivo();
  let seeder;
  try {
    await kivo.waitEnginePage();
    const s = kivo.session;
    await waitFor(() => s.execute('return !!document.querySelector("[data-tool=creator]")'), { what: 'the toolbar' });
    await s.execute('document.querySelector("[data-tool=creator]").click(); return true;');
    await waitFor(() => s.execute('return !!document.querySelector("[data-creator-dialog]")'), { what: 'the creator' });
    // Inside the shell the source can be picked.
    assert.equal(await s.execute('return !!document.querySelector("[data-pick-folder]") && !!document.querySelector("[data-pick-file]")'), true);
    await s.execute(FILL, ['[data-creator-source]', source]);
    await s.execute(FILL, ['[data-creator-trackers]', ` ${TRACKERS[0]}\n\n${TRACKERS[1]} \n`]);
    await s.execute(FILL, ['[data-creator-private]', true]);
    await s.execute('document.querySelector("[data-creator-dialog] [data-dialog-ok]").click(); return true;');
    await waitFor(() => s.execute('return !document.querySelector("[data-creator-dialog]")'), { timeoutMs: 30000, what: 'the creator to close' });

    const made = await waitFor(async () => (await engine('torrents/info')).find((t) => t.name === 'Field Recordings'),
      { timeoutMs: 20000, what: 'the torrent in the engine' });
    const seeding = await waitFor(async () => {
      const t = (await engine('torrents/info', { hashes: made.hash }))[0];
      return t.progress === 1 && ['uploading', 'stalledUP', 'forcedUP'].includes(t.state) && t;
    }, { timeoutMs: 30000, what: 'the torrent seeding at 100%' });
    assert.equal(seeding.save_path.replace(/\/$/, ''), scratch);
    const trackers = await engine('torrents/trackers', { hash: made.hash });
    // One tier, whose order the engine shuffles.
    assert.deepEqual(trackers.filter((t) => !t.url.startsWith('** [')).map((t) => [t.url, t.tier]).sort(),
      TRACKERS.map((url) => [url, 0]).sort());
    // The engine disables DHT, PeX and LSD for a private torrent.
    assert.match(trackers.find((t) => t.url === '** [DHT] **').msg, /private/i);

    // The shell kept a copy: hybrid, private, the trackers in one tier.
    const copy = readFileSync(path.join(kivo.home.dataRoot, 'created-torrents', 'Field Recordings.torrent'));
    const text = copy.toString('latin1');
    assert.ok(text.includes('7:privatei1e'));
    assert.ok(text.includes('12:meta versioni2e') && text.includes('6:pieces'), 'v1 and v2 metadata');

    // A second engine fetches it from Kivo's engine over loopback.
    seeder = await new Seeder({ torrentPort: await freePort(), webPort: await freePort() }).start();
    const form = new FormData();
    form.append('torrents', new Blob([copy]), 'Field Recordings.torrent');
    form.append('savepath', seeder.data);
    assert.equal((await seeder.api('torrents/add', form)).trim(), 'Ok.');
    const port = (await engine('app/preferences')).listen_port;
    await waitFor(async () => (await seeder.api('torrents/info')).some((t) => t.hash === made.hash), { what: 'the torrent in the second engine' });
    const peers = new FormData();
    peers.append('hashes', made.hash);
    peers.append('peers', `127.0.0.1:${port}`);
    await seeder.api('torrents/addPeers', peers);
    await waitFor(async () => (await seeder.api('torrents/info')).find((t) => t.hash === made.hash)?.progress === 1,
      { timeoutMs: 60000, what: 'the second engine to finish the download' });
    for (const [rel, bytes] of Object.entries(files)) {
      assert.ok(readFileSync(path.join(seeder.data, 'Field Recordings', rel)).equals(bytes), rel);
    }
  } finally {
    await seeder?.dispose();
    await kivo.stop();
  }
});

test('with the engine adding new torrents stopped, "Start seeding after creation" still seeds', async () => {
  const source = path.join(scratch, 'Seed Me');
  writeFiles(source, { 'a.bin': 200000 });
  kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const s = kivo.session;
    await kivo.home.engineApi('app/setPreferences', {
      method: 'POST', body: new URLSearchParams({ json: JSON.stringify({ start_paused_enabled: true }) }),
    });
    await waitFor(() => s.execute('return !!document.querySelector("[data-tool=creator]")'), { what: 'the toolbar' });
    await s.execute('document.querySelector("[data-tool=creator]").click(); return true;');
    await waitFor(() => s.execute('return !!document.querySelector("[data-creator-dialog]")'), { what: 'the creator' });
    await s.execute(FILL, ['[data-creator-source]', source]);
    assert.equal(await s.execute('return document.querySelector("[data-creator-seed]").checked'), true);
    await s.execute('document.querySelector("[data-creator-dialog] [data-dialog-ok]").click(); return true;');
    await waitFor(() => s.execute('return !document.querySelector("[data-creator-dialog]")'), { timeoutMs: 30000, what: 'the creator to close' });
    await waitFor(async () => {
      const t = (await engine('torrents/info')).find((x) => x.name === 'Seed Me');
      return t && t.progress === 1 && ['uploading', 'stalledUP', 'forcedUP'].includes(t.state);
    }, { timeoutMs: 30000, what: 'the created torrent seeding' });
  } finally {
    await kivo.stop();
  }
});

/** Opens the creator, fills it in and presses Create, with no toast of an earlier creation left. */
async function create(s, source, { seed = true } = {}) {
  await s.execute('document.querySelectorAll("[data-toast-close]").forEach((b) => b.click()); return true;');
  await waitFor(() => s.execute('return !document.querySelector("[data-toast]")'), { what: 'the earlier toasts to go' });
  await waitFor(() => s.execute('return !!document.querySelector("[data-tool=creator]")'), { what: 'the toolbar' });
  await s.execute('document.querySelector("[data-tool=creator]").click(); return true;');
  await waitFor(() => s.execute('return !!document.querySelector("[data-creator-dialog]")'), { what: 'the creator' });
  await s.execute(FILL, ['[data-creator-source]', source]);
  await s.execute(FILL, ['[data-creator-seed]', seed]);
  await s.execute('document.querySelector("[data-creator-dialog] [data-dialog-ok]").click(); return true;');
}

/** The toast whose title holds `title`: { kind, title, body, action } once it shows. */
const toast = (s, title, timeoutMs = 20000) => waitFor(() => s.execute(`
  const t = [...document.querySelectorAll('[data-toast]')].find((x) => x.querySelector('[data-toast-title]')?.textContent.includes(arguments[0]));
  return t ? { kind: t.dataset.toast, title: t.querySelector('[data-toast-title]').textContent,
    body: t.querySelector('[data-toast-body]')?.textContent ?? '', action: t.querySelector('[data-toast-action]')?.textContent ?? '' } : null;`,
[title]), { timeoutMs, what: `the toast "${title}"` });

const clickToastAction = (s, title) => s.execute(`
  [...document.querySelectorAll('[data-toast]')].find((x) => x.querySelector('[data-toast-title]')?.textContent.includes(arguments[0]))
    .querySelector('[data-toast-action]').click(); return true;`, [title]);

test('created torrents: seeded under automatic management, not added when unticked, the file shown either way', async (t) => {
  kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const s = kivo.session;
    const copies = path.join(kivo.home.dataRoot, 'created-torrents');

    await t.test('"Start seeding after creation" seeds from the source folder with automatic management on', async () => {
      await kivo.home.engineApi('app/setPreferences', {
        method: 'POST', body: new URLSearchParams({ json: JSON.stringify({ auto_tmm_enabled: true }) }),
      });
      const source = path.join(scratch, 'Managed');
      writeFiles(source, { 'a.bin': 300000 });
      await create(s, source);
      const seeding = await waitFor(async () => {
        const x = (await engine('torrents/info')).find((y) => y.name === 'Managed');
        return x && x.progress === 1 && ['uploading', 'stalledUP', 'forcedUP'].includes(x.state) && x;
      }, { timeoutMs: 30000, what: 'the created torrent seeding' });
      assert.equal(seeding.save_path.replace(/\/$/, ''), scratch);
      assert.equal(seeding.auto_tmm, false);
      const shown = await toast(s, 'Torrent created and seeding');
      assert.deepEqual(shown, { kind: 'success', title: 'Torrent created and seeding', body: path.join(copies, 'Managed.torrent'), action: 'Open folder' });
      await clickToastAction(s, 'Torrent created and seeding');
      await waitFor(() => kivo.home.opened().includes(copies), { what: 'the kept file revealed' });
    });

    await t.test('unticked, the torrent is made and not added; the toast says where its file is', async () => {
      const source = path.join(scratch, 'Keep Only');
      writeFiles(source, { 'b.bin': 200000 });
      await create(s, source, { seed: false });
      const shown = await toast(s, 'Torrent file created');
      const file = path.join(copies, 'Keep Only.torrent');
      assert.deepEqual(shown, { kind: 'success', title: 'Torrent file created', body: file, action: 'Open folder' });
      assert.ok(readFileSync(file).toString('latin1').includes('4:name9:Keep Only'));
      // The page adds before it tells, and the engine takes adds in order: once a torrent added after
      // the toast is listed, one added by the creation would be too.
      const marker = `magnet:?xt=urn:btih:${'e'.repeat(40)}&dn=after-the-toast`;
      await kivo.home.engineApi('torrents/add', { method: 'POST', body: new URLSearchParams({ urls: marker }) });
      const listed = await waitFor(async () => {
        const all = await engine('torrents/info');
        return all.some((x) => x.hash === 'e'.repeat(40)) && all;
      }, { what: 'the torrent added after the toast' });
      assert.equal(listed.some((x) => x.name === 'Keep Only'), false);
    });

    await t.test('the dialog closes while a large source is hashed, shows the work when opened again, and the toast follows', async () => {
      const source = path.join(scratch, 'Large');
      mkdirSync(source);
      // Sparse: hashing it takes seconds, writing it none.
      writeFileSync(path.join(source, 'big.bin'), '');
      truncateSync(path.join(source, 'big.bin'), 1 << 30);
      await create(s, source, { seed: false });
      const footer = () => s.execute(`
        const d = document.querySelector('[data-creator-dialog]');
        const ok = d.querySelector('[data-dialog-ok]');
        return { busy: d.querySelector('[role=dialog]').getAttribute('aria-busy'), ok: ok.disabled,
          spinner: !!ok.querySelector('.animate-spin'), cancel: d.querySelector('[data-dialog-cancel]').disabled };`);
      const working = { busy: 'true', ok: true, spinner: true, cancel: false };
      assert.deepEqual(await footer(), working);
      await s.execute('document.querySelector("[data-creator-dialog] [data-dialog-cancel]").click(); return true;');
      assert.equal(await s.execute('return !!document.querySelector("[data-creator-dialog]")'), false);
      await s.execute('document.querySelector("[data-tool=creator]").click(); return true;');
      assert.deepEqual(await footer(), working);
      // Escape closes it too.
      await s.execute(`document.querySelector('[data-creator-source]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);
      assert.equal(await s.execute('return !!document.querySelector("[data-creator-dialog]")'), false);
      const shown = await toast(s, 'Torrent file created', 180000);
      assert.equal(shown.body, path.join(copies, 'Large.torrent'));
      assert.ok(existsSync(shown.body));
      assert.equal(await s.execute('return !!document.querySelector("[data-creator-dialog]") || !!document.querySelector("[data-toast=error]")'), false);
    });
  } finally {
    await kivo.stop();
  }
});
