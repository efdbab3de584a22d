// The desktop's way into Kivo and out of it: ".torrent" files and "magnet:" links opened through the
// user's XDG defaults reach the running Kivo, and "quit" from the page is the orderly exit.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeHome, makeInstall, startDisplay, startKivo, stubEngine, waitFor } from '../lib/kivo.mjs';

const SAMPLE = path.resolve(import.meta.dirname, '../fixtures/sample-album.torrent');
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-assoc-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function desktopEnv(kivo) {
  const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

/** The torrents' hashes, asked by the page itself (with its own session). */
const engineHashes = (kivo) =>
  kivo.session.executeAsync(`const done = arguments[arguments.length - 1];
fetch('/api/v2/torrents/info').then((r) => r.json()).then((l) => done(l.map((t) => t.hash)), () => done([]));`);

test('gio open hands files and links to the running Kivo through its one entry; a second start changes no file', async () => {
  const home = makeHome();
  const install = makeInstall();
  const list = path.join(home.env.XDG_CONFIG_HOME, 'mimeapps.list');
  // Another program's default and the user's other keys and comments.
  const before = readFileSync(list, 'utf8');
  writeFileSync(list, `# mine\n${before}application/x-bittorrent=transmission-gtk.desktop\n\n[Added Associations]\nimage/png=eog.desktop;\n`);
  const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
  const files = [list, path.join(apps, 'Kivo.Torrent.desktop'),
    path.join(home.env.XDG_DATA_HOME, 'icons/hicolor/32x32/apps/Kivo.Torrent.png')];
  let kivo = await startKivo({ home, install });
  try {
    await kivo.waitEnginePage();
    assert.equal(readFileSync(list, 'utf8'),
      `# mine\n${before}application/x-bittorrent=Kivo.Torrent.desktop\nx-scheme-handler/magnet=Kivo.Torrent.desktop\n` +
      '\n[Added Associations]\nimage/png=eog.desktop;\n');
    const entry = readFileSync(files[1], 'utf8');
    assert.match(entry, /^Name=Kivo Torrent$/m);
    assert.match(entry, /^MimeType=application\/x-bittorrent;x-scheme-handler\/magnet;$/m);
    assert.ok(entry.includes(`\nExec=${install.binary} %u\n`), entry);
    const env = desktopEnv(kivo);
    for (const type of ['application/x-bittorrent', 'x-scheme-handler/magnet']) {
      assert.equal(execFileSync('xdg-mime', ['query', 'default', type], { env, encoding: 'utf8' }), 'Kivo.Torrent.desktop\n');
    }

    // As a file manager opens a file: the path, blanks and all, is one argument of a second start.
    const dir = path.join(scratch, 'my downloads');
    mkdirSync(dir);
    copyFileSync(SAMPLE, path.join(dir, 'x.torrent'));
    execFileSync('gio', ['open', path.join(dir, 'x.torrent')], { env });
    await waitFor(async () => (await engineHashes(kivo)).includes(SAMPLE_HASH), { timeoutMs: 20000, what: 'the torrent in the engine' });

    const link = 'magnet:?xt=urn:btih:' + 'ab'.repeat(20) + '&dn=a%20b&tr=udp%3A%2F%2Ftracker.example%3A80';
    execFileSync('gio', ['open', link], { env });
    await waitFor(async () => (await kivo.linksInDialog()) === link, { timeoutMs: 20000, what: 'the link in the add dialog' });
  } finally {
    await kivo.stop();
  }

  const written = files.map((f) => [readFileSync(f), statSync(f).mtimeMs]);
  kivo = await startKivo({ home, install });
  try {
    await kivo.waitEnginePage();
    files.forEach((f, i) => {
      assert.deepEqual(readFileSync(f), written[i][0], f);
      assert.equal(statSync(f).mtimeMs, written[i][1], `${f} not rewritten`);
    });
  } finally {
    await kivo.stop();
    home.dispose();
    install.dispose();
  }
});

// An engine that records each request with the time it came, answers any login, and ends on its
// shutdown request. Its page asks the shell to quit as soon as it loads.
const RECORDING_ENGINE = (log) => stubEngine({
  page: '<!doctype html><title>stub</title><script src="/stub.js"></script>',
  script: 'setTimeout(() => location.assign("kivo-power:" + Date.now() + ":quit"), 300);',
  log,
  endOnShutdown: true,
});

test('"quit" from the page ends Kivo with code 0 after the engine\'s shutdown request', async () => {
  const log = path.join(scratch, 'requests.log');
  writeFileSync(log, '');
  const install = makeInstall({ engine: 'script', engineScript: RECORDING_ENGINE(log) });
  const home = makeHome();
  const display = await startDisplay();
  try {
    const env = { ...process.env, ...home.env, DISPLAY: display.display, NO_AT_BRIDGE: '1' };
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const child = spawn(install.binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 40000);
    const [code, signal] = await new Promise((resolve) => child.on('exit', (c, s) => resolve([c, s])));
    const endedAt = Date.now() / 1000;
    clearTimeout(timer);
    assert.equal(code, 0, `${signal ?? ''} ${stderr}`);
    const shutdown = readFileSync(log, 'utf8').split('\n').find((l) => l.startsWith('POST /api/v2/app/shutdown '));
    assert.ok(shutdown, readFileSync(log, 'utf8'));
    assert.ok(Number(shutdown.split(' ')[2]) <= endedAt, 'the request came before the end');
  } finally {
    display.stop();
    home.dispose();
    install.dispose();
  }
});
