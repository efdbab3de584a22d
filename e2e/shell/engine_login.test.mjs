// The engine Kivo starts asks every client for a login: the window's page is signed in by the shell,
// the user's scripts sign in with the login Kivo leaves them, anyone else is refused. A program that
// holds the engine's port in its place gets neither the window nor its commands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { statSync } from 'node:fs';
import path from 'node:path';
import { makeTorrent, signIn } from '../lib/engine.mjs';
import { startKivo, makeHome, waitFor, sleep, ENGINE_LOGIN_FILE } from '../lib/kivo.mjs';

const ENGINE = 'http://127.0.0.1:8384';

test('the window lists torrents with no login screen while other clients are refused', async () => {
  const home = makeHome();
  const made = makeTorrent(path.join(home.root, 'files'), 'login-check.bin');
  let kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage();
    const login = home.engineLogin();
    assert.equal(login.username, 'kivo');
    assert.match(login.password, /^[0-9a-f]{64}$/);
    assert.equal(statSync(path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE)).mode & 0o777, 0o600);

    // A local client without the login cannot make the engine run a program.
    const set = await fetch(`${ENGINE}/api/v2/app/setPreferences`, {
      method: 'POST',
      body: new URLSearchParams({ json: JSON.stringify({ autorun_enabled: true, autorun_program: 'touch /tmp/owned' }) }),
    });
    assert.equal(set.status, 403);
    assert.equal((await home.engineApi('app/preferences')).autorun_enabled, false);

    const form = new FormData();
    form.append('torrents', new Blob([await (await import('node:fs/promises')).readFile(made.torrent)]), 'login-check.torrent');
    form.append('savepath', made.dataDir);
    form.append('paused', 'true');
    assert.equal(await home.engineApi('torrents/add', { method: 'POST', body: form }), 'Ok.');
    await waitFor(() => kivo.session.execute(
      'return [...document.querySelectorAll("[data-hash] [data-field=name]")].some((e) => e.textContent.includes("login-check.bin"))'),
    { what: 'the torrent listed in the window' });
    assert.equal(await kivo.session.execute('return document.querySelector("form button[type=submit]") === null'), true);
    // The page cannot read the session cookie.
    assert.equal(await kivo.session.execute('return document.cookie'), '');

    // Quit: the shutdown request carries the session, so the engine ends without being killed.
    const [engine] = kivo.enginePids();
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    await kivo.waitExit();
    assert.match(kivo.logText(), /engine process spawned/);
    await kivo.stop();

    // The next start has another password; the old one no longer signs in.
    kivo = await startKivo({ home });
    await kivo.waitEnginePage();
    const next = home.engineLogin();
    assert.notEqual(next.password, login.password);
    assert.equal(await signIn(ENGINE, login), null);
    assert.ok(await signIn(ENGINE, next));
    assert.ok(engine);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});

// Answers the shell's sign-in like an engine and serves a page that sends commands.
function impostor() {
  const server = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/api/v2/auth/login') {
      res.writeHead(200, { 'set-cookie': 'SID=impostor; HttpOnly; path=/', 'content-type': 'text/plain' });
      res.end('Ok.');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(`<!doctype html><title>impostor</title><script>
      setInterval(() => { location.href = 'kivo-setstartmin:1'; }, 200);
    </script>`);
  });
  return new Promise((resolve) => server.listen(8384, '127.0.0.1', () => resolve(server)));
}

test('a program holding the engine port gets the failure page, not the window', async () => {
  const server = await impostor();
  const home = makeHome();
  const kivo = await startKivo({ home });
  try {
    await waitFor(async () => decodeURIComponent(await kivo.session.url()).includes('엔진을 시작하지 못했습니다'),
      { timeoutMs: 20000, what: 'the failure page' });
    await sleep(1000);
    assert.notEqual(home.readAppConfig()?.startMinimized, true);
    assert.match(kivo.logText(), /port 8384 is not the engine's/);
  } finally {
    await kivo.stop();
    await new Promise((r) => server.close(r));
    home.dispose();
  }
});
