// Closing the window and ending Kivo: hide to the tray, the exit sequence with the engine's
// shutdown request, and termination of an engine that does not quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, makeInstall, pidAlive, portOpen, sleep, startKivo, waitFor, STUBBORN_ENGINE } from '../lib/kivo.mjs';

test('a system close request hides the window; with CloseToTray off it ends Kivo and its engine', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine, 'the engine runs as a child of kivo');

    kivo.requestClose();
    await waitFor(() => kivo.visibleWindows().length === 0, { what: 'the window to hide' });
    await sleep(500);
    assert.ok(kivo.running());
    assert.ok(pidAlive(engine));
    assert.ok(await portOpen(8384));
    assert.equal(await kivo.session.execute('return window.__KIVO_VERSION__'), '0.3.45');

    await kivo.sendCommands('kivo-setclosetotray:1700000000000:0');
    await kivo.commandsTaken();
    const since = Date.now();
    kivo.requestClose();
    const waited = await kivo.waitExit({ since });
    assert.ok(waited < 8000, `ended after ${waited} ms`);
    await waitFor(() => !pidAlive(engine), { timeoutMs: 2000, what: 'the engine to end' });
  } finally {
    await kivo.stop();
  }
});

test('"kivo-quit:" ends the engine through its shutdown request, well within the grace period', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    const since = Date.now();
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    const waited = await kivo.waitExit({ since });
    assert.ok(waited < 6000, `ended after ${waited} ms`);
    assert.ok(!pidAlive(engine));
    assert.equal(await portOpen(8384), false);
  } finally {
    await kivo.stop();
  }
});


test('an engine that ignores the shutdown request is terminated after about 8 s', async () => {
  const install = makeInstall({ engine: 'script', engineScript: STUBBORN_ENGINE });
  const kivo = await startKivo({ install });
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    const since = Date.now();
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    const waited = await kivo.waitExit({ timeoutMs: 20000, since });
    assert.ok(waited >= 7500 && waited < 11000, `ended after ${waited} ms`);
    await waitFor(() => !pidAlive(engine), { timeoutMs: 2000, what: 'the stub engine to end' });
  } finally {
    await kivo.stop();
    install.dispose();
  }
});

// Deletes a torrent through the page, lets `quit` end Kivo well inside the undo window, and checks
// that the engine no longer has it at the next start.
async function deletedBeforeQuitIsGone(hash, { before = async () => {}, quit }) {
  const home = makeHome();
  let kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage();
    await home.engineApi('torrents/add', { method: 'POST', body: new URLSearchParams({ urls: `magnet:?xt=urn:btih:${hash}&dn=leaving` }) });
    const exec = (script) => kivo.session.execute(script);
    await waitFor(() => exec('return !!document.querySelector("tbody tr[data-hash]")'), { timeoutMs: 20000, what: 'the row' });
    await before(kivo);
    await exec('document.querySelector("tbody tr[data-hash]").click(); document.querySelector("[data-tool=delete]").click();');
    await waitFor(() => exec('return !!document.querySelector("[data-delete-dialog]")'), { what: 'the delete dialog' });
    await exec('document.querySelector("[data-delete-dialog] [data-dialog-ok]").click();');
    await quit(kivo, exec);
    await kivo.waitExit({ timeoutMs: 15000 });
    await kivo.stop();

    kivo = await startKivo({ home });
    await kivo.waitEnginePage();
    assert.deepEqual(await home.engineApi('torrents/info'), []);
  } finally {
    await kivo.stop();
    home.dispose();
  }
}

test('a torrent deleted just before "Quit" in the close dialog is gone at the next start', () =>
  deletedBeforeQuitIsGone('aaaabbbbccccddddeeeeffff0000111122223333', {
    quit: async (kivo, exec) => {
      await exec('document.querySelector("[data-window-button=close]").click();');
      await waitFor(() => exec('return !!document.querySelector("[data-close-dialog]")'), { what: 'the close dialog' });
      await exec('document.querySelector("[data-choice=quit]").click();').catch(() => {});
    },
  }));

// The system's close request (as the tray's Quit) ends Kivo, or the system asks it to end (a log-out).
test('a torrent deleted just before a close request with CloseToTray off is gone at the next start', () =>
  deletedBeforeQuitIsGone('aaaabbbbccccddddeeeeffff0000111122224444', {
    before: async (kivo) => {
      await kivo.sendCommands('kivo-setclosetotray:1700000000000:0');
      await kivo.commandsTaken();
    },
    quit: async (kivo) => kivo.requestClose(),
  }));

test('a torrent deleted just before SIGTERM is gone at the next start', () =>
  deletedBeforeQuitIsGone('aaaabbbbccccddddeeeeffff0000111122225555', {
    quit: async (kivo) => process.kill(kivo.pid, 'SIGTERM'),
  }));
