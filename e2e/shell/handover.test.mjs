// Second starts that the running Kivo cannot take: too large, during the exit, a connection that
// sends nothing; hand-overs around a quit, none of them lost; and the single-instance folder when
// another user holds its usual name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chownSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import net from 'node:net';
import path from 'node:path';
import { buildDir, makeTorrent } from '../lib/engine.mjs';
import { startKivo, makeHome, makeInstall, sleep, waitFor, SHELL_MODULE, STUBBORN_ENGINE } from '../lib/kivo.mjs';

test('a hand-over the running Kivo does not take ends the second start with an error', async (t) => {
  const kivo = await startKivo({ install: makeInstall({ engine: 'script', engineScript: STUBBORN_ENGINE }) });
  try {
    await kivo.waitEnginePage();

    await t.test('one larger than 1 MiB', async () => {
      // One argument may hold at most 128 KiB: ten of them.
      const args = Array.from({ length: 10 }, (_, i) => `magnet:?xt=urn:btih:${String(i).repeat(40)}&dn=${'x'.repeat(120000)}`);
      const second = await kivo.secondStart(args);
      assert.equal(second.code, 1);
      assert.match(second.output, /Kivo is already running but did not take these arguments: the arguments are larger than 1 MiB/);
      assert.ok(kivo.running());
    });

    await t.test('a connection that sends nothing is closed after a time limit', async () => {
      const socket = path.join(kivo.home.env.XDG_RUNTIME_DIR, 'app.kivo.desktop.sock');
      const conn = net.connect(socket);
      const closed = new Promise((resolve) => conn.once('close', resolve));
      conn.on('error', () => {});
      const started = Date.now();
      await Promise.race([closed, sleep(15000)]);
      assert.ok(conn.destroyed || conn.readableEnded, 'the connection is closed');
      assert.ok(Date.now() - started < 10000);
    });

  } finally {
    await kivo.stop();
  }
});

// A second start needs nothing of the shell module (the toolkit): it hands over before loading it.
test('a second start hands over without the shell module, which only a start that becomes Kivo loads', async () => {
  const kivo = await startKivo();
  const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-module-'));
  try {
    await kivo.waitEnginePage();
    rmSync(path.join(kivo.install.root, SHELL_MODULE));
    const made = makeTorrent(scratch, 'without-the-module.bin');
    const second = await kivo.secondStart([made.torrent]);
    assert.equal(second.code, 0, second.output);
    await waitFor(async () => (await kivo.home.engineApi('torrents/info')).some((t) => t.name === made.name),
      { timeoutMs: 20000, what: 'the torrent in the engine' });
    // With no Kivo running, the start that would become Kivo says what it misses.
    const alone = await kivo.secondStart([], { env: { XDG_RUNTIME_DIR: path.join(scratch, 'elsewhere') } });
    assert.equal(alone.code, 1);
    assert.match(alone.output, new RegExp(`Kivo cannot start: cannot load .*${SHELL_MODULE}`));
  } finally {
    await kivo.stop();
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('without a runtime folder, a temporary folder of another user does not stop Kivo', { skip: process.getuid() !== 0 && 'needs root to give a folder to another user' }, async () => {
  const home = makeHome();
  const tmp = path.join(home.root, 'tmp');
  mkdirSync(tmp);
  // Someone else made the folder the socket would live in.
  const taken = path.join(tmp, `app.kivo.desktop-${process.getuid()}`);
  mkdirSync(taken, { mode: 0o777 });
  chownSync(taken, 65534, 65534);
  const env = { XDG_RUNTIME_DIR: '', TMPDIR: tmp };
  const kivo = await startKivo({ home, env });
  try {
    await kivo.waitEnginePage();
    const socket = path.join(home.env.XDG_CACHE_HOME, 'app.kivo.desktop', 'instance.sock');
    assert.ok(existsSync(socket), socket);
    assert.ok(!existsSync(path.join(taken, 'instance.sock')));
    const second = await kivo.secondStart(['magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567'], { env });
    assert.equal(second.code, 0, second.output);
    await waitFor(() => kivo.logText().includes('second start in'), { what: 'the hand-over in the log' });
  } finally {
    await kivo.stop();
    home.dispose();
  }
});

/**
 * One hand-over as a second start sends it; resolves with the running Kivo's answer: the empty text
 * when it closed the connection without one (it ended meanwhile), null when no Kivo listens.
 */
function handOver(socket, args) {
  return new Promise((resolve) => {
    const conn = net.connect(socket);
    let answer = '';
    conn.on('connect', () => conn.end(JSON.stringify({ args, cwd: '/' }) + '\n'));
    conn.on('data', (d) => { answer += d; });
    conn.on('end', () => resolve(answer));
    conn.on('error', (e) => resolve(e.code === 'ENOENT' || e.code === 'ECONNREFUSED' ? null : answer));
  });
}

// The system ends Kivo (a log-out) right after a burst of hand-overs, while more arrive: every second
// start either ends with an error or has its torrent in the engine at the next start.
test('no hand-over around a quit is taken and then lost', async () => {
  const home = makeHome();
  const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-quit-'));
  let kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage();
    const files = Array.from({ length: 8 }, (_, i) => makeTorrent(scratch, `around-the-quit-${i}.bin`, { size: 4096 + i }));
    const before = await Promise.all(files.slice(0, 5).map((f) => kivo.secondStart([f.torrent])));
    assert.deepEqual(before.map((r) => r.code), [0, 0, 0, 0, 0], before.map((r) => r.output).join(''));
    process.kill(kivo.pid, 'SIGTERM');
    // Straight over the socket, so that they surely arrive while Kivo ends (a second start's own
    // start-up may take longer than that, and it would then become Kivo itself).
    const socket = path.join(home.env.XDG_RUNTIME_DIR, 'app.kivo.desktop.sock');
    const during = await Promise.all(files.slice(5).map((f) => handOver(socket, [kivo.install.binary, f.torrent])));
    await kivo.waitExit({ timeoutMs: 60000 });
    await kivo.stop();
    // Taken, refused as Kivo is closing, or left without an answer as it ended.
    for (const answer of during) assert.ok(['taken\n', 'closing\n', ''].includes(answer), JSON.stringify(answer));

    kivo = await startKivo({ home });
    await kivo.waitEnginePage();
    const taken = [...files.slice(0, 5), ...files.slice(5).filter((_, i) => during[i] === 'taken\n')].map((f) => f.name);
    await waitFor(async () => {
      const names = (await home.engineApi('torrents/info')).map((t) => t.name);
      return taken.every((n) => names.includes(n));
    }, { timeoutMs: 30000, what: `every taken torrent in the engine (${taken.join(', ')})` });
  } finally {
    await kivo.stop();
    home.dispose();
    rmSync(scratch, { recursive: true, force: true });
  }
});

// Kivo ends before its engine's page was ever up: what it took is added by the next start.
test('a torrent handed over before the engine\'s page is up is added at the next start when Kivo ends first', async () => {
  const home = makeHome();
  const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-early-'));
  const gate = path.join(scratch, 'engine-may-start');
  // The engine starts only once the gate file exists: the splash page stays meanwhile.
  const install = makeInstall({
    engine: 'script',
    engineScript: `#!/bin/sh\nwhile [ ! -e '${gate}' ]; do sleep 0.05; done\nexec '${path.join(buildDir(), 'engine', 'kivo-engine')}' "$@"\n`,
  });
  let kivo = await startKivo({ home, install });
  try {
    const made = makeTorrent(scratch, 'before-the-page.bin');
    const second = await kivo.secondStart([made.torrent]);
    assert.equal(second.code, 0, second.output);
    process.kill(kivo.pid, 'SIGTERM');
    await kivo.waitExit({ timeoutMs: 30000 });
    await kivo.stop();

    kivo = await startKivo({ home });
    await kivo.waitEnginePage();
    await waitFor(async () => (await home.engineApi('torrents/info')).some((t) => t.name === made.name),
      { timeoutMs: 30000, what: 'the torrent in the engine' });
  } finally {
    await kivo.stop();
    install.dispose();
    home.dispose();
    rmSync(scratch, { recursive: true, force: true });
  }
});
