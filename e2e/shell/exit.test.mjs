// Closing the window and ending Kivo: hide to the tray, the exit sequence with the engine's
// shutdown request, termination of an engine that does not quit, quits that a stopped page or
// engine does not hold, and the web view's processes ending with Kivo.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { childPids, makeHome, makeInstall, pidAlive, portOpen, sleep, startKivo, stubEngine, waitFor } from '../lib/kivo.mjs';
import { startSessionBus, startWatcher } from '../lib/session_bus.mjs';

// The engine's own log writes this line last when it ends by itself: after a shutdown request, and not
// when it is terminated.
const ENGINE_ENDED_ITSELF = 'qBittorrent is now ready to exit';
const engineLog = (home) => {
  try { return readFileSync(path.join(home.dataRoot, 'logs', 'qbittorrent.log'), 'utf8'); } catch { return ''; }
};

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
    kivo.requestClose();
    await kivo.waitExit();
    await waitFor(() => !pidAlive(engine), { what: 'the engine to end' });
    assert.match(engineLog(kivo.home), new RegExp(ENGINE_ENDED_ITSELF), 'the engine ended on its shutdown request');
  } finally {
    await kivo.stop();
  }
});

/** Kivo's process and every process below it, now. */
function treeOf(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childPids(all[i]).filter((c) => !all.includes(c)));
  return all;
}

test('"kivo-quit:" ends the engine through its shutdown request, within the grace period, and the web view\'s processes with Kivo', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    const tree = treeOf(kivo.pid);
    assert.ok(tree.length >= 4, `kivo, its engine, its page's and its network process: ${tree}`);
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    await kivo.waitExit();
    assert.deepEqual(tree.filter(pidAlive), [], 'no process of Kivo outlives it');
    // Past the grace period the engine would have been terminated before it wrote its last line.
    assert.match(engineLog(kivo.home), new RegExp(ENGINE_ENDED_ITSELF));
    assert.equal(await portOpen(8384), false);
  } finally {
    await kivo.stop();
  }
});


test('an engine that ignores the shutdown request is terminated after about 8 s', async () => {
  const home = makeHome();
  // Serves a page, takes any login and notes each POST with its time; ignores the shutdown request
  // and SIGTERM.
  const posts = path.join(home.root, 'posts.log');
  const install = makeInstall({ engine: 'script', engineScript: stubEngine({ log: posts, ignoreTerm: true }) });
  const kivo = await startKivo({ home, install });
  try {
    await kivo.waitEnginePage();
    const [engine] = kivo.enginePids();
    assert.ok(engine);
    await kivo.sendCommands(`kivo-quit:${Date.now()}`);
    const asked = await waitFor(() => {
      const line = readFileSync(posts, 'utf8').split('\n').find((l) => l.startsWith('POST /api/v2/app/shutdown '));
      return line && Number(line.split(' ').at(-1)) * 1000;
    }, { what: 'the shutdown request at the stub engine' });
    // Terminated, not waited for without end; a loaded machine only makes it look later.
    await waitFor(() => !pidAlive(engine), { timeoutMs: 30000, what: 'the stub engine to be terminated' });
    const lived = Date.now() - asked;
    assert.ok(lived >= 7500, `ended ${lived} ms after the shutdown request`);
    await kivo.waitExit();
  } finally {
    await kivo.stop();
    install.dispose();
    home.dispose();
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
    // Longer than the quit may take: the page's wait for the engine's answers, then its grace.
    await kivo.waitExit({ timeoutMs: 60000 });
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

// A quit that the page does not answer (its process stopped, as a page stuck in a long script looks)
// or whose engine does not answer (stopped too, as a hung engine looks) is given up on: Kivo, its
// engine and the web view's processes are gone within 10 s of the quit; a stopped page's engine is
// still asked to shut down, a stopped engine is ended without its grace.
const closeToTrayOff = async (kivo) => {
  await kivo.sendCommands('kivo-setclosetotray:1700000000000:0');
  await kivo.commandsTaken();
};
const STOPPED_AT_QUIT = [
  { what: 'the page stopped, then the tray\'s Quit', stop: 'page', tray: true, quit: (kivo, watcher) => watcher.click('Quit') },
  { what: 'the page stopped, then SIGTERM', stop: 'page', quit: (kivo) => process.kill(kivo.pid, 'SIGTERM') },
  { what: 'the page stopped, then a close request with CloseToTray off', stop: 'page', before: closeToTrayOff,
    quit: (kivo) => kivo.requestClose() },
  { what: 'the engine stopped, then the tray\'s Quit', stop: 'engine', tray: true, quit: (kivo, watcher) => watcher.click('Quit') },
];

test('a quit with the page or the engine stopped ends every process within 10 s', async () => {
  for (const c of STOPPED_AT_QUIT) {
    const bus = c.tray ? await startSessionBus() : null;
    const watcher = bus ? await startWatcher(bus.address) : null;
    const kivo = await startKivo(bus ? { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } } : {});
    let tree = [];
    try {
      await kivo.waitEnginePage();
      if (watcher) await waitFor(() => watcher.registrations().length > 0, { timeoutMs: 45000, what: 'the tray icon' });
      await c.before?.(kivo);
      const [engine] = kivo.enginePids();
      tree = treeOf(kivo.pid);
      process.kill(c.stop === 'page' ? kivo.webProcess() : engine, 'SIGSTOP');
      const since = Date.now();
      await c.quit(kivo, watcher);
      await waitFor(() => tree.every((p) => !pidAlive(p)), {
        timeoutMs: 10000, intervalMs: 50, what: `every process to end (${c.what}): ${tree.filter(pidAlive)}`,
      });
      kivo.exited = true;
      if (c.stop === 'page') assert.match(engineLog(kivo.home), new RegExp(ENGINE_ENDED_ITSELF), `${c.what}: the engine was asked to shut down`);
      else assert.ok(Date.now() - since < 8000, `${c.what}: ended without the engine's grace`);
    } finally {
      for (const p of tree) try { process.kill(p, 'SIGCONT'); } catch { /* gone */ }
      await kivo.stop();
      watcher?.stop();
      bus?.stop();
    }
  }
});
