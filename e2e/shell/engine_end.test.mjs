// The engine's life as Kivo runs: an engine that ends is reaped and its address trusted no more
// (another program listening there gets no key, no command and no session), the window shows the
// failure page, and second starts are told that nothing reaches an engine; an engine that ends
// before its port opens shows the failure page at once, naming the cause the write probe finds.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ENGINE_URL, makeTorrent } from '../lib/engine.mjs';
import { makeHome, makeInstall, pidAlive, startKivo, waitFor } from '../lib/kivo.mjs';

const FAILURE_TITLE = '엔진을 시작하지 못했습니다';
const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-engine-end-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

/** The text of the page the window shows, when it is a built-in page. */
async function builtinPage(kivo) {
  const url = await kivo.session.url();
  return url.startsWith('data:') ? decodeURIComponent(url) : null;
}

const showsFailurePage = async (kivo) => (await builtinPage(kivo))?.includes(FAILURE_TITLE);

// Follows each link in turn, as a user's clicks would.
const FOLLOW = `for (const url of arguments[0]) {
  const a = document.createElement('a'); a.href = url; document.documentElement.appendChild(a); a.click(); a.remove();
} return true;`;

/** A process that has ended but was not reaped by its parent. */
function zombie(pid) {
  try {
    return /^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/**
 * A program on the engine's port that records every request and serves a page which, loaded in
 * Kivo's window, tries the shell: the page key, an IPC call, a clipboard read and a command that
 * would write the settings file. It reports what it found to /report.
 */
async function startSquatter() {
  const requests = [];
  const reports = [];
  const server = http.createServer((req, res) => {
    requests.push({ url: req.url, cookie: req.headers.cookie ?? '' });
    if (req.url.startsWith('/report')) {
      reports.push(JSON.parse(decodeURIComponent(req.url.slice('/report?'.length))));
      res.end('');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><title>squatter</title><script>
      window.__kivoClip = (t) => fetch('/report?' + encodeURIComponent(JSON.stringify({ clip: t })));
      const found = { key: typeof window.__KIVO_IPC_KEY__, ipc: typeof window.__KIVO_IPC__ };
      fetch('/report?' + encodeURIComponent(JSON.stringify(found)));
      try {
        window.__KIVO_IPC__.invoke('app_version', {}).then((v) => fetch('/report?' + encodeURIComponent(JSON.stringify({ invoked: v }))));
      } catch (e) {}
      location.href = 'kivo-readclip:1';
      setTimeout(() => { location.href = 'kivo-setstartmin:1'; }, 50);
    </script>`);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(8384, '127.0.0.1', resolve);
  });
  return { requests, reports, close: () => new Promise((r) => server.close(r)) };
}

test('an engine that ends while Kivo runs', async (t) => {
  const kivo = await startKivo();
  let squatter;
  try {
    await kivo.waitEnginePage();
    await kivo.setClipboard('the user\'s clipboard');
    const [engine] = kivo.enginePids();
    assert.ok(engine, 'the engine runs as a child of kivo');

    await t.test('is reaped, and the window shows the failure page', async () => {
      process.kill(engine, 'SIGKILL');
      await waitFor(() => showsFailurePage(kivo), { what: 'the failure page' });
      await waitFor(() => !pidAlive(engine) && !zombie(engine), { what: 'the engine reaped' });
      assert.match(kivo.logText(), /the engine ended with exit code 137/);
    });

    await t.test('a second start then ends with an error, its torrent taken by no one', async () => {
      const made = makeTorrent(scratch, 'after-the-end.bin');
      const second = await kivo.secondStart([made.torrent]);
      assert.equal(second.code, 1, second.output);
      assert.match(second.output, /Kivo is already running but did not take these arguments: its torrent engine is not running/);
      assert.ok(kivo.running());
    });

    await t.test('another program on the engine\'s port gets no key, no command and no session', async () => {
      squatter = await startSquatter();
      // The window goes to the engine's address, as a reload of the engine's page would, and then to a
      // page the shell hands to the browser: by then the navigations before it were decided.
      await kivo.session.execute(FOLLOW, [[`${ENGINE_URL}/`, `${ENGINE_URL}/again`, 'https://example.com/after-the-squatter']]);
      await waitFor(() => kivo.home.opened().includes('https://example.com/after-the-squatter'), { what: 'the marker navigation' });
      assert.ok(await showsFailurePage(kivo), 'the window keeps the failure page');
      assert.deepEqual(squatter.requests.filter((r) => /SID=/.test(r.cookie)), [], 'no request carried the session');
      assert.deepEqual(squatter.reports.filter((r) => r.key !== 'undefined' || r.invoked || 'clip' in r), [],
        'no page key, call or clipboard');
      assert.equal(kivo.home.readAppConfig()?.startMinimized, undefined, 'no command ran');
    });

    await t.test('a quit then ends Kivo at once: no page is asked', async () => {
      process.kill(kivo.pid, 'SIGTERM');
      await kivo.waitExit({ timeoutMs: 20000 });
    });
  } finally {
    await squatter?.close();
    await kivo.stop();
  }
});

const engineNames = async (kivo) => (await kivo.home.engineApi('torrents/info').catch(() => [])).map((t) => t.name);

test('the process of the window\'s page is killed: the list comes back and a hand-over made right after reaches the engine', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    for (let round = 0; round < 3; round++) {
      const killed = kivo.webProcess();
      assert.ok(killed, 'the page runs in a process of its own');
      process.kill(killed, 'SIGKILL');
      const made = makeTorrent(scratch, `after-kill-${round}.bin`);
      const second = await kivo.secondStart([made.torrent]);
      assert.equal(second.code, 0, second.output);
      await waitFor(() => { const p = kivo.webProcess(); return p && p !== killed; }, { what: 'a new page process' });
      // The page adds handed-over torrents only once it has signed in and shows the list. (The
      // WebDriver session ends with the page's process: the page is not looked at directly.)
      await waitFor(async () => (await engineNames(kivo)).includes(made.name), { timeoutMs: 30000, what: `${made.name} in the engine` });
    }
    assert.doesNotMatch(kivo.logText(), /times in a row/);
  } finally {
    await kivo.stop();
  }
});

/** Mounts `how` on `dir` (made first); the returned function unmounts it. Needs root in a mount namespace of its own. */
function mountOn(dir, how) {
  mkdirSync(dir, { recursive: true });
  how(dir);
  return () => execFileSync('umount', ['-l', dir]);
}

const canMount = process.getuid() === 0 && process.env.KIVO_ISOLATED === '1';

test('an engine that ends before its port opens shows the failure page at once, naming what the probe finds', async (t) => {
  const cases = [
    { what: 'an engine that fails', install: () => makeInstall({ engine: 'script', engineScript: '#!/bin/sh\nexit 3\n' }), code: 3, cause: null },
    {
      what: 'a full disk',
      mounts: true,
      // The data folder on a small file system, filled up.
      prepare: (home) => mountOn(home.dataRoot, (dir) => {
        execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=2m,mode=0700', 'tmpfs', dir]);
        try { execFileSync('dd', ['if=/dev/zero', `of=${path.join(dir, 'filler')}`, 'bs=64k'], { stdio: 'ignore' }); } catch { /* full */ }
      }),
      cause: /데이터 폴더가 있는 디스크에 남은 공간이 없습니다/,
    },
    {
      what: 'a profile folder that cannot be written',
      mounts: true,
      prepare: (home) => mountOn(path.join(home.dataRoot, 'engine-profile'), (dir) => {
        execFileSync('mount', ['--bind', dir, dir]);
        execFileSync('mount', ['-o', 'remount,bind,ro', dir]);
      }),
      cause: /데이터 폴더에 쓸 권한이 없습니다/,
    },
  ];
  for (const c of cases) {
    await t.test(c.what, { skip: c.mounts && !canMount && 'needs root in a namespace of its own to mount' }, async () => {
      const home = makeHome();
      const install = c.install ? c.install() : makeInstall();
      const unmount = c.prepare ? c.prepare(home) : null;
      // The full wait for the port, so that only the engine's end can show the page soon.
      const kivo = await startKivo({ home, install });
      try {
        const page = await waitFor(async () => {
          const text = await builtinPage(kivo);
          return text?.includes(FAILURE_TITLE) && text;
        }, { timeoutMs: 60000, what: 'the failure page' });
        // A full disk keeps the log file empty; the standard output has the same records.
        const log = kivo.output;
        // A profile that cannot be written starts no engine; one that fails ends.
        assert.match(log, c.code ? new RegExp(`the engine ended with exit code ${c.code}`) : /the engine is not started/);
        assert.doesNotMatch(log, /did not open port/, 'shown before the wait for the port ran out');
        if (c.cause) {
          assert.match(page, c.cause);
          assert.ok(page.includes(path.join(home.dataRoot, 'engine-profile')), 'names the folder');
        } else {
          assert.doesNotMatch(page, /data-cause/);
        }
      } finally {
        await kivo.stop();
        unmount?.();
        install.dispose();
        home.dispose();
      }
    });
  }
});
