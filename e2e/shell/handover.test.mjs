// Second starts that the running Kivo cannot take: too large, during the exit, a connection that
// sends nothing; hand-overs around a quit, none of them lost, also when the page or the engine goes
// after a hand-over was taken, or Kivo itself dies; and the single-instance folder when another user
// holds its usual name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chownSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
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

// The records Kivo keeps for the next start, one file each.
const storedAdds = (home) => {
  try { return readdirSync(path.join(home.dataRoot, 'pending-adds')).filter((n) => !n.startsWith('.')); } catch { return []; }
};

const engineNames = async (home) => (await home.engineApi('torrents/info').catch(() => [])).map((t) => t.name);
// The torrents in the profile of Kivo's engine.
const engineProfileTorrents = (home) => {
  const backup = path.join(home.dataRoot, 'engine-profile', 'qBittorrent', 'data', 'BT_backup');
  return existsSync(backup) ? readdirSync(backup).filter((f) => f.endsWith('.torrent')).length : 0;
};
// Notes in window.__errorToasts the text of every error toast up now or shown from now on.
const ERROR_TOASTS = `window.__errorToasts = [];
const note = (t) => t.matches('[data-toast=error]') && window.__errorToasts.push(t.textContent.replace(/\\s+/g, ' ').trim());
document.querySelectorAll('[data-toast]').forEach(note);
new MutationObserver((changes) => changes.forEach((c) => c.addedNodes.forEach((n) => {
  if (n instanceof Element) (n.matches('[data-toast]') ? [n] : n.querySelectorAll('[data-toast]')).forEach(note);
}))).observe(document.body, { childList: true, subtree: true });
return true;`;
const engineHashes = async (home) => (await home.engineApi('torrents/info').catch(() => [])).map((t) => t.hash);

// Kivo keeps what a second start handed over until the engine has it: the page's process killed soon
// after the second start was answered, the engine stopped (hung) before a quit, magnets waiting in the
// add dialog at a quit. Every torrent whose second start exited 0 is in the engine after the reload or
// the next start, and a quit with a stopped engine does not wait for it much longer than its grace.
test('the page or the engine goes after a hand-over was taken', async (t) => {
  const home = makeHome();
  const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-goes-'));
  let kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage();

    for (const delay of [0, 300, 700]) {
      await t.test(`the page's process killed ${delay} ms after the answer`, async () => {
        const made = makeTorrent(scratch, `page-killed-${delay}.bin`, { size: 8192 + delay });
        const page = kivo.webProcess();
        assert.ok(page, 'the page runs in a process of its own');
        const second = await kivo.secondStart([made.torrent]);
        assert.equal(second.code, 0, second.output);
        if (delay > 0) await sleep(delay);
        process.kill(page, 'SIGKILL');
        await waitFor(() => { const p = kivo.webProcess(); return p && p !== page; }, { what: 'a new page process' });
        await waitFor(async () => (await engineNames(home)).includes(made.name), { timeoutMs: 40000, what: `${made.name} in the engine` });
      });
    }
    await kivo.stop();

    await t.test('the engine stopped, then Kivo quit', async (row) => {
      kivo = await startKivo({ home });
      await kivo.waitEnginePage();
      const made = makeTorrent(scratch, 'engine-stopped.bin');
      const [engine] = kivo.enginePids();
      assert.ok(engine);
      process.kill(engine, 'SIGSTOP');
      const second = await kivo.secondStart([made.torrent]);
      assert.equal(second.code, 0, second.output);
      // The page has taken it and waits for the engine's answer.
      await waitFor(() => kivo.session.execute('return Array.isArray(window.__KIVO_ADDS__) && window.__KIVO_ADDS__.length === 0'),
        { what: 'the page to take the hand-over' });
      const since = Date.now();
      process.kill(kivo.pid, 'SIGTERM');
      // The page's requests, the engine's grace (8 s) and its termination: about 10 s, not the page's
      // 30 s wait for the engine on top.
      const waited = await kivo.waitExit({ since, timeoutMs: 60000 });
      assert.ok(waited < 20000, `ended after ${waited} ms`);
      row.diagnostic(`the quit ended after ${waited} ms`);
      await kivo.stop();

      kivo = await startKivo({ home });
      await kivo.waitEnginePage();
      await waitFor(async () => (await engineNames(home)).includes(made.name), { timeoutMs: 40000, what: `${made.name} in the engine` });
    });

    await t.test('magnets in an open add dialog, then a quit', async () => {
      const links = ['a1', 'b2'].map((h) => `magnet:?xt=urn:btih:${h.repeat(20)}&dn=open-dialog-${h}`);
      for (const link of links) assert.equal((await kivo.secondStart([link])).code, 0);
      await kivo.waitLinksInDialog(2);
      process.kill(kivo.pid, 'SIGTERM');
      await kivo.waitExit({ timeoutMs: 60000 });
      await kivo.stop();

      kivo = await startKivo({ home });
      await kivo.waitEnginePage();
      const text = await kivo.waitLinksInDialog(2);
      assert.deepEqual(text.split('\n').sort(), [...links].sort());
      await kivo.session.execute('document.querySelector("[data-add-dialog] [data-dialog-ok]").click();');
      await waitFor(async () => {
        const hashes = await engineHashes(home);
        return ['a1', 'b2'].every((h) => hashes.includes(h.repeat(20)));
      }, { timeoutMs: 20000, what: 'both magnets in the engine' });
      // Added and acknowledged: the start after adds them no more.
      await waitFor(() => storedAdds(home).length === 0, { what: 'the kept adds to go' });
    });
  } finally {
    await kivo.stop();
    home.dispose();
    rmSync(scratch, { recursive: true, force: true });
  }
});

// A second start that exited 0 has its add on the disk: Kivo killed (a crash, the out-of-memory
// killer, a power cut) while its engine is stopped (a busy or hung engine looks the same), so that
// nothing of it reached the engine, leaves every add to the next start: the torrents reach the
// engine, the magnets wait in the add dialog.
test('Kivo or its page dies or hangs after a hand-over was taken', async (t) => {
  // `held`: of the files, those whose torrents reached the engine before (their records handed over
  // again): kept all the same, they count as added at the next start, without an error.
  const rows = [
    { name: 'a .torrent and a magnet', files: 1, magnets: 1 },
    { name: 'a burst of 50 hand-overs', files: 46, magnets: 4 },
    { name: '.torrent files of which the engine has some already', files: 4, magnets: 0, held: 3 },
  ];
  for (const row of rows) {
    await t.test(`Kivo SIGKILLed with the engine stopped after ${row.name} were taken`, async (sub) => {
      const home = makeHome();
      const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-killed-'));
      let kivo = await startKivo({ home });
      try {
        await kivo.waitEnginePage();
        const files = Array.from({ length: row.files }, (_, i) => makeTorrent(scratch, `killed-${row.files}-${i}.bin`, { size: 4096 + i }));
        const magnets = Array.from({ length: row.magnets }, (_, i) => {
          const hash = `${row.files}${i}`.padEnd(40, 'c');
          return { hash, link: `magnet:?xt=urn:btih:${hash}&dn=killed-${row.files}-${i}` };
        });
        const held = files.slice(0, row.held ?? 0);
        for (const f of held) assert.equal((await kivo.secondStart([f.torrent])).code, 0);
        await waitFor(async () => {
          const names = await engineNames(home);
          return held.every((f) => names.includes(f.name)) && storedAdds(home).length === 0;
        }, { timeoutMs: 60000, what: `the ${held.length} torrents in the engine, their records gone` });
        // ...and in its profile, which it writes a moment after it lists them.
        await waitFor(() => engineProfileTorrents(home) >= held.length, { timeoutMs: 20000, what: 'the torrents in the profile' });
        const [engine] = kivo.enginePids();
        assert.ok(engine);
        process.kill(engine, 'SIGSTOP');
        const since = Date.now();
        const answers = await Promise.all([
          ...files.map((f) => kivo.secondStart([f.torrent])),
          ...magnets.map((m) => kivo.secondStart([m.link])),
        ]);
        assert.deepEqual(answers.map((a) => a.code), answers.map(() => 0), answers.map((a) => a.output).join(''));
        sub.diagnostic(`${answers.length} second starts answered within ${Date.now() - since} ms`);
        process.kill(kivo.pid, 'SIGKILL');
        await kivo.waitExit({ timeoutMs: 20000 });
        await kivo.stop();
        // The files the second starts named are gone too (a browser's temporary download).
        for (const f of files) rmSync(f.torrent);

        kivo = await startKivo({ home });
        await kivo.waitEnginePage();
        // Every error toast from now on (and one still up): the engine is held while the watch begins.
        const [again] = kivo.enginePids();
        process.kill(again, 'SIGSTOP');
        try {
          await kivo.session.execute(ERROR_TOASTS);
        } finally {
          process.kill(again, 'SIGCONT');
        }
        await waitFor(async () => {
          const names = await engineNames(home);
          return files.every((f) => names.includes(f.name));
        }, { timeoutMs: 60000, what: `the ${files.length} torrents in the engine` });
        if (magnets.length > 0) {
          const text = await kivo.waitLinksInDialog(magnets.length);
          assert.deepEqual(text.split('\n').sort(), magnets.map((m) => m.link).sort());
        } else {
          // Every record acknowledged: those the engine had too.
          await waitFor(() => storedAdds(home).length === 0, { timeoutMs: 30000, what: 'every record acknowledged' });
        }
        // Each torrent once.
        const names = await engineNames(home);
        assert.equal(names.length, new Set(names).size);
        await sleep(1500);
        assert.deepEqual(await kivo.session.execute('return window.__errorToasts'), []);
      } finally {
        await kivo.stop();
        home.dispose();
        rmSync(scratch, { recursive: true, force: true });
      }
    });
  }
});
