// Self-update against a local HTTPS server: the silent check and its toast, the installation of an
// installed copy (progress, replacement, restart with the window shown), packages signed by another
// key or for another file or without a file the installation needs, a shell module of another
// version, the order of the endpoints, oversized manifests, the `check_update` command, and the
// portable update script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from '../lib/engine.mjs';
import { killTree, kivoPidsOf, makeHome, pidAlive, SHELL_MODULE, sleep, startDisplay, startKivo, waitFor } from '../lib/kivo.mjs';
import { startUpdateServer, updateManifest } from '../lib/update_server.mjs';

const MARKER = '.kivo-show-after-update';

/** A copied installation (no links into the build), optionally portable. */
function copiedInstall({ portable = false } = {}) {
  const build = buildDir();
  const root = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-update-'));
  for (const entry of ['kivo', SHELL_MODULE, 'engine', 'webui', 'plugins', 'python']) {
    if (existsSync(path.join(build, entry))) cpSync(path.join(build, entry), path.join(root, entry), { recursive: true });
  }
  if (portable) writeFileSync(path.join(root, 'portable'), '');
  return { root, binary: path.join(root, 'kivo'), dispose: () => rmSync(root, { recursive: true, force: true }) };
}

/** A .tar.gz of the installation tree with a proof file, laid out under `top` ('' for none). */
function packageOf(install, server, name, { top = '', withKivo = true, without = [] } = {}) {
  const stage = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-package-'));
  const tree = top ? path.join(stage, top) : stage;
  mkdirSync(tree, { recursive: true });
  for (const entry of ['kivo', SHELL_MODULE, 'engine', 'webui', 'plugins', 'python']) {
    if ((entry === 'kivo' && !withKivo) || without.includes(entry)) continue;
    if (existsSync(path.join(install.root, entry))) cpSync(path.join(install.root, entry), path.join(tree, entry), { recursive: true });
  }
  writeFileSync(path.join(tree, 'proof.txt'), 'updated to 0.3.46');
  const file = path.join(server.dir, name);
  execFileSync('tar', ['-czf', file, '-C', stage, '.']);
  rmSync(stage, { recursive: true, force: true });
  return file;
}

function visibleWindowsOf(display, pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      env: { ...process.env, DISPLAY: display }, encoding: 'utf8',
    }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

const toasts = (kivo) =>
  kivo.session.execute(`return [...document.querySelectorAll('[data-toast]')].map((t) => ({
    kind: t.dataset.toast,
    title: t.querySelector('[data-toast-title]')?.textContent ?? '',
    body: t.querySelector('[data-toast-body]')?.textContent ?? null,
  }));`);

// Clicks the offer's "Update now" and records every progress value and the toast's text with it.
const CLICK_UPDATE_NOW = `
const action = [...document.querySelectorAll('[data-toast-action]')].find((b) => b.textContent === 'Update now');
if (!action) return false;
action.click();
window.__seen = [];
const show = window.__kivoUpdateProgress;
window.__kivoUpdateProgress = (p) => {
  show && show(p);
  const entry = [p, null];
  window.__seen.push(entry);
  // The toast shows the value once the page has rendered it.
  queueMicrotask(() => { entry[1] = document.querySelector('[data-toast="info"] [data-toast-body]')?.textContent ?? null; });
};
return true;`;

// A check request as the page sends it, and the reply. The page's own silent check may take the reply
// slot meanwhile (it sets its callback when it starts): the slot keeps ours and hands every reply on to
// the page's too. Both checks ask the same endpoints, so either reply is the answer.
const CHECK_THROUGH_BRIDGE = `
const done = arguments[arguments.length - 1];
let page = window.__kivoUpdateResult;
Object.defineProperty(window, '__kivoUpdateResult', {
  configurable: true,
  get: () => (s) => { done(JSON.stringify(s)); if (page) page(s); },
  set: (f) => { page = f; },
});
location.assign('kivo-checkupdate:' + Date.now());`;

/** The peak resident memory of a process, in bytes. */
function peakMemoryOf(pid) {
  const kb = /^VmHWM:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return Number(kb[1]) * 1024;
}

async function withServer(fn) {
  const server = await startUpdateServer();
  try {
    await fn(server);
  } finally {
    server.close();
  }
}

test('an installed copy finds the update, shows its progress, replaces itself and restarts with the window shown', () =>
  withServer(async (server) => {
    const home = makeHome();
    const install = copiedInstall();
    const pkg = packageOf(install, server, 'kivo-0.3.46.tar.gz');
    const bytes = readFileSync(pkg);
    // The last 4% wait until the page has shown 95%: once they have come, the restart follows at
    // once and may end the page before it shows anything later.
    let release;
    const hold = new Promise((r) => { release = r; });
    // Signed for the version offered; the address it comes from may be any.
    server.chunked('/pkg/latest', bytes, { chunks: 20, delayMs: 40, withLength: true, holdFrom: Math.ceil(bytes.length * 0.96), hold });
    server.reply('/primary.json', 200, updateManifest({
      version: '0.3.46', notes: 'Faster sync', url: `${server.origin}/pkg/latest`, signature: server.sign(pkg),
    }));
    const kivo = await startKivo({ home, install, env: server.env(['/primary.json', '/fallback.json']) });
    let restarted = [];
    try {
      await kivo.waitEnginePage();
      const loaded = Date.now();
      const offer = await waitFor(async () => (await toasts(kivo)).find((t) => t.title === 'New version 0.3.46 is available'),
        { timeoutMs: 15000, what: 'the update offer' });
      assert.ok(Date.now() - loaded >= 3000, 'the check waits about 4 s after the page starts');
      assert.equal(offer.body, 'Faster sync');

      assert.equal(await kivo.session.execute(CLICK_UPDATE_NOW), true);
      // The value of every chunk up to the last is pinned by the shell's unit tests; here the page
      // shows the values as they come, up to where the server holds the rest.
      const seen = await waitFor(async () => {
        const s = await kivo.session.execute('return window.__seen');
        return s.length > 0 && s.at(-1)[0] >= 95 && s.at(-1)[1] !== null ? s : null;
      }, { timeoutMs: 60000, what: 'the page to show 95%' });
      release();
      await kivo.waitExit({ timeoutMs: 60000 });

      const percents = seen.map(([p]) => p);
      assert.ok(percents.length > 3, `progress values: ${JSON.stringify(seen)}`);
      assert.deepEqual([...percents].sort((a, b) => a - b), percents, 'progress only rises');
      assert.equal(seen.at(-1)[1], `${percents.at(-1)}%`, 'the toast shows the value');

      assert.equal(readFileSync(path.join(install.root, 'proof.txt'), 'utf8'), 'updated to 0.3.46');
      assert.deepEqual(readdirSync(install.root).filter((e) => e.startsWith('.kivo-')), [], 'no staging or backup left');
      restarted = await waitFor(() => { const p = kivoPidsOf(home, kivo.pid); return p.length ? p : null; },
        { timeoutMs: 15000, what: 'the restarted Kivo' });
      await waitFor(() => visibleWindowsOf(kivo.display.display, restarted[0]).length > 0, { timeoutMs: 20000, what: 'its window' });
      await waitFor(() => !existsSync(path.join(home.dataRoot, MARKER)), { what: 'the marker to be taken' });
      assert.match(readFileSync(path.join(home.dataRoot, 'logs', 'kivo.log'), 'utf8'), /\[startup\] engine process spawned/);
    } finally {
      await killTree(restarted);
      await kivo.stop();
      install.dispose();
      home.dispose();
    }
  }));

// Refused as a whole: signed with a key nobody trusts, or by the release key but for another file
// (another release's package offered as this one, also under its own name as a newer version), or
// signed rightly but without a file the installation needs (the new program would run an old module).
const REFUSED_PACKAGES = [
  { what: 'no shell module', without: [SHELL_MODULE], error: `the update package lacks ${SHELL_MODULE}` },
  { what: 'another key', sign: { other: true }, error: 'the signature was made with another key' },
  { what: 'another file', sign: { as: 'kivo-0.3.45.tar.gz' }, error: 'the signature is for kivo-0.3.45.tar.gz, not for kivo-0.3.46.tar.gz' },
  { what: 'an old package offered as a new version under its own name', version: '9.9.9', name: 'kivo-0.1.0.tar.gz',
    error: 'the signature is for kivo-0.1.0.tar.gz, not for kivo-9.9.9.tar.gz' },
];

test('a package signed with another key or for another file, or without a file the installation needs, fails after its progress and leaves the installation as it was', () =>
  withServer(async (server) => {
    for (const c of REFUSED_PACKAGES) {
      const home = makeHome();
      const install = copiedInstall();
      const module = readFileSync(path.join(install.root, SHELL_MODULE));
      const { version = '0.3.46', name = 'kivo-0.3.46.tar.gz' } = c;
      const pkg = packageOf(install, server, name, { without: c.without });
      // Chunked, without a Content-Length: the progress has no percentage.
      server.chunked(`/pkg/${name}`, readFileSync(pkg), { chunks: 20, delayMs: 40 });
      server.reply('/primary.json', 200, updateManifest({
        version, url: `${server.origin}/pkg/${name}`, signature: server.sign(pkg, c.sign),
      }));
      const kivo = await startKivo({ home, install, env: server.env(['/primary.json']) });
      try {
        await kivo.waitEnginePage();
        await waitFor(async () => (await toasts(kivo)).some((t) => t.title.startsWith('New version')), { what: 'the offer' });
        assert.equal(await kivo.session.execute(CLICK_UPDATE_NOW), true);
        const failed = await waitFor(async () => (await toasts(kivo)).find((t) => t.title === 'Update failed'),
          { timeoutMs: 30000, what: 'the failure toast' });
        assert.equal(failed.body, c.error, c.what);
        const seen = await kivo.session.execute('return window.__seen');
        assert.ok(seen.length > 0 && seen.every(([p, shown]) => p === null && shown === '…'), `the download was shown: ${JSON.stringify(seen)}`);
        await waitFor(async () => !(await toasts(kivo)).some((t) => t.title === 'Downloading update…'), { what: 'the progress toast to go' });
        assert.ok(kivo.running());
        assert.ok(!existsSync(path.join(install.root, 'proof.txt')), c.what);
        assert.ok(readFileSync(path.join(install.root, SHELL_MODULE)).equals(module), c.what);
        assert.deepEqual(readdirSync(install.root).filter((e) => e.startsWith('.kivo-')), [], 'no staging or backup left');
        assert.ok(!existsSync(path.join(home.dataRoot, MARKER)));
      } finally {
        await kivo.stop();
        install.dispose();
        home.dispose();
      }
    }
  }));

// An update that left an old module beside the new program (or one put there by hand): the program
// reads the module's version from its file before it loads it, and runs nothing of another version.
test('kivo loads a shell module only of its own version: a mismatch is reported and nothing runs', async () => {
  const home = makeHome();
  const install = copiedInstall();
  const display = await startDisplay();
  try {
    const file = path.join(install.root, SHELL_MODULE);
    const bytes = readFileSync(file);
    const [tag, version] = /kivo shell version (\d+\.\d+\.\d+)/.exec(bytes.toString('latin1'));
    // Of the same length, so that nothing else in the file moves.
    const other = `${version.slice(0, -1)}${version.endsWith('9') ? 8 : 9}`;
    const at = bytes.indexOf(tag, 0, 'latin1');
    writeFileSync(file, Buffer.concat([bytes.subarray(0, at), Buffer.from(`kivo shell version ${other}`, 'latin1'), bytes.subarray(at + tag.length)]));
    const run = spawnSync(install.binary, [], {
      env: { ...process.env, ...home.env, DISPLAY: display.display }, encoding: 'utf8', timeout: 30000,
    });
    assert.equal(run.status, 1, `${run.signal ?? ''} ${run.stderr}`);
    assert.equal(run.stderr, `Kivo cannot start: ${file} is of version ${other}, and this program is of version ${version}\n`);
    assert.ok(!existsSync(home.dataRoot), 'no data folder, no engine');
  } finally {
    display.stop();
    install.dispose();
    home.dispose();
  }
});

test('the endpoints are asked in order: 500 then OK is an offer, both down an error, 204 the latest', () =>
  withServer(async (server) => {
    const url = `${server.origin}/pkg/x.tar.gz`;
    server.reply('/500.json', 500, 'oops');
    server.reply('/ok.json', 200, updateManifest({ version: '0.3.46', url, signature: 'sig' }));
    server.reply('/204.json', 204);
    server.redirect('/moved.json', '/ok.json');
    const cases = [
      [['/500.json', '/ok.json'], { notes: null, status: 'available', version: '0.3.46' }],
      [['/204.json', '/ok.json'], { status: 'latest' }],
      [['/moved.json'], { notes: null, status: 'available', version: '0.3.46' }],
      [['https://127.0.0.1:1/down.json', '/500.json'], 'error'],
    ];
    for (const [endpoints, expected] of cases) {
      const kivo = await startKivo({ env: server.env(endpoints) });
      try {
        await kivo.waitEnginePage();
        await kivo.session.setScriptTimeout(30000);
        if (expected === 'error') {
          // The about section's check shows the error line with the whole detail under it.
          // The toolbar appears once the page has signed in.
          await waitFor(() => kivo.session.execute(`const b = document.querySelector('[data-tool=settings]');
            b && b.click(); return !!b;`), { timeoutMs: 30000, what: 'the settings button' });
          await waitFor(() => kivo.session.execute(`const nav = document.querySelector('[data-section-nav="about"]');
            nav && nav.click(); return !!document.querySelector('[data-update-check]');`), { what: 'the about section' });
          await kivo.session.execute(`document.querySelector('[data-update-check]').click();`);
          const shown = await waitFor(() => kivo.session.execute(`const s = document.querySelector('[data-update-status="error"]');
            return s && [s.querySelector('p').textContent, s.querySelector('[data-update-detail]')?.textContent];`),
          { timeoutMs: 30000, what: 'the error line' });
          assert.equal(shown[0], "Couldn't check for updates");
          assert.match(shown[1], /down\.json: .*; .*500\.json: HTTP status 500$/);
          const reply = JSON.parse(await kivo.session.executeAsync(CHECK_THROUGH_BRIDGE));
          assert.deepEqual(Object.keys(reply), ['detail', 'status']);
        } else {
          const reply = JSON.parse(await kivo.session.executeAsync(CHECK_THROUGH_BRIDGE));
          assert.deepEqual(reply, expected, JSON.stringify(endpoints));
        }
      } finally {
        await kivo.stop();
      }
    }
  }));

// A manifest far over its 1 MiB limit, announced by its Content-Length or sent chunked without one:
// the check fails with the limit in its text and Kivo never holds the manifest.
test('an oversized manifest is refused, with or without a Content-Length, without Kivo holding it', () =>
  withServer(async (server) => {
    const TOTAL = 512 * 1024 * 1024;
    const prefix = '{"version":"0.3.46","notes":"';
    server.endless('/length.json', { total: TOTAL, prefix, withLength: true });
    server.endless('/chunked.json', { total: TOTAL, prefix });
    for (const route of ['/length.json', '/chunked.json']) {
      const kivo = await startKivo({ env: server.env([route]) });
      try {
        await kivo.waitEnginePage();
        await kivo.session.setScriptTimeout(60000);
        const reply = JSON.parse(await kivo.session.executeAsync(CHECK_THROUGH_BRIDGE, [], { timeoutMs: 60000 }));
        assert.equal(reply.status, 'error', route);
        assert.equal(reply.detail, `the update check failed: ${server.origin}${route}: the reply is larger than its limit of 1 MiB`);
        assert.ok(server.sent[route] < TOTAL / 4, `${route}: ${server.sent[route]} bytes went out`);
        const peak = peakMemoryOf(kivo.pid);
        assert.ok(peak < TOTAL / 2, `${route}: Kivo's memory peaked at ${Math.round(peak / 2 ** 20)} MiB`);
      } finally {
        await kivo.stop();
      }
    }
  }));

test('check_update through the page IPC answers UpdateInfo in record order', () =>
  withServer(async (server) => {
    server.reply('/ok.json', 200, updateManifest({ version: '0.4.0-beta.1', notes: 'Notes', url: 'https://x/y', signature: 's' }));
    const kivo = await startKivo({ env: server.env(['/ok.json']) });
    try {
      await kivo.waitEnginePage();
      await kivo.session.setScriptTimeout(30000);
      const text = await kivo.session.executeAsync(`const done = arguments[arguments.length - 1];
        window.__KIVO_IPC__.invoke('check_update', {}).then((v) => done(JSON.stringify(v)), (e) => done('error: ' + e));`);
      assert.equal(text, '{"version":"0.4.0-beta.1","current":"0.3.45","notes":"Notes"}');
    } finally {
      await kivo.stop();
    }
  }));

// The portable update: the archive of the offered version and its signature at the portable base.
async function portableRun(server, { sign = {}, withKivo = true } = {}) {
  const home = makeHome();
  const install = copiedInstall({ portable: true });
  mkdirSync(path.join(install.root, 'data'), { recursive: true });
  writeFileSync(path.join(install.root, 'data', 'keep.txt'), 'mine');
  const name = 'Kivo_0.3.46_portable_linux-x86_64.tar.gz';
  const archive = packageOf(install, server, name, { top: 'Kivo', withKivo });
  server.reply(`/portable/${name}`, 200, readFileSync(archive));
  server.reply(`/portable/${name}.minisig`, 200, server.sign(archive, sign));
  server.reply('/primary.json', 200, updateManifest({ version: '0.3.46', url: 'https://unused/x', signature: 'unused' }));
  let kivo;
  try {
    kivo = await startKivo({ home, install, env: server.env(['/primary.json']) });
    await kivo.waitEnginePage();
    await waitFor(async () => (await toasts(kivo)).some((t) => t.title.startsWith('New version')), { what: 'the offer' });
    const [engine] = kivo.enginePids();
    assert.equal(await kivo.session.execute(CLICK_UPDATE_NOW), true);
    return { home, install, kivo, engine, log: () => readFileSync(path.join(install.root, 'kivo-update.log'), 'utf8') };
  } catch (e) {
    await kivo?.stop();
    install.dispose();
    home.dispose();
    throw e;
  }
}

const logMessages = (text) => text.trim().split('\n').map((l) => l.replace(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d /, ''));

test('a portable copy hands over to its script, which updates the folder and starts the new Kivo', () =>
  withServer(async (server) => {
    const run = await portableRun(server);
    let restarted = [];
    try {
      const preparing = (await toasts(run.kivo)).find((t) => t.title === 'Preparing update — the app will close briefly and reopen…');
      assert.equal(preparing?.body, null);
      const since = Date.now();
      await run.kivo.waitExit({ timeoutMs: 20000 });
      await waitFor(() => !pidAlive(run.engine), { timeoutMs: 2000, what: 'the engine to end' });
      assert.ok(Date.now() - since < 8000, 'the engine ended through its shutdown, not after the grace period');
      await waitFor(() => run.log().includes(' done'), { timeoutMs: 20000, what: 'the script to finish' });
      assert.deepEqual(logMessages(run.log()), ['start; wait for app exit', `update from ${server.origin}/portable/Kivo_0.3.46_portable_linux-x86_64.tar.gz`,
        'copy', 'copy ok', 'relaunch', 'done']);
      assert.equal(readFileSync(path.join(run.install.root, 'proof.txt'), 'utf8'), 'updated to 0.3.46');
      assert.equal(readFileSync(path.join(run.install.root, 'data', 'keep.txt'), 'utf8'), 'mine');
      restarted = await waitFor(() => { const p = kivoPidsOf(run.home, run.kivo.pid); return p.length ? p : null; },
        { timeoutMs: 15000, what: 'the new Kivo' });
      await waitFor(() => visibleWindowsOf(run.kivo.display.display, restarted[0]).length > 0, { timeoutMs: 20000, what: 'its window' });
      await waitFor(() => !existsSync(path.join(run.install.root, 'data', MARKER)), { what: 'the marker to be taken' });
    } finally {
      await killTree(restarted);
      await run.kivo.stop();
      run.install.dispose();
      run.home.dispose();
    }
  }));

test('a portable archive signed with another key or for another file is refused and Kivo keeps running', () =>
  withServer(async (server) => {
    const cases = [
      { sign: { other: true }, error: 'the signature was made with another key' },
      { sign: { as: 'Kivo_0.3.45_portable_linux-x86_64.tar.gz' },
        error: 'the signature is for Kivo_0.3.45_portable_linux-x86_64.tar.gz, not for Kivo_0.3.46_portable_linux-x86_64.tar.gz' },
    ];
    for (const c of cases) {
      const run = await portableRun(server, { sign: c.sign });
      try {
        const failed = await waitFor(async () => (await toasts(run.kivo)).find((t) => t.title === 'Update failed'),
          { timeoutMs: 30000, what: 'the failure toast' });
        assert.equal(failed.body, c.error);
        await sleep(1000);
        assert.ok(run.kivo.running());
        assert.ok(!existsSync(path.join(run.install.root, 'kivo-update.log')));
        assert.ok(!existsSync(path.join(run.install.root, 'data', MARKER)));
      } finally {
        await run.kivo.stop();
        run.install.dispose();
        run.home.dispose();
      }
    }
  }));

test('a portable archive without Kivo/kivo relaunches the old program and logs the error', () =>
  withServer(async (server) => {
    const run = await portableRun(server, { withKivo: false });
    let restarted = [];
    try {
      await run.kivo.waitExit({ timeoutMs: 20000 });
      await waitFor(() => run.log().includes(' done'), { timeoutMs: 20000, what: 'the script to finish' });
      assert.deepEqual(logMessages(run.log()).slice(2), ['ERROR kivo missing in archive', 'relaunch', 'done']);
      assert.ok(!existsSync(path.join(run.install.root, 'proof.txt')));
      restarted = await waitFor(() => { const p = kivoPidsOf(run.home, run.kivo.pid); return p.length ? p : null; },
        { timeoutMs: 15000, what: 'the old program again' });
    } finally {
      await killTree(restarted);
      await run.kivo.stop();
      run.install.dispose();
      run.home.dispose();
    }
  }));
