// Start-up of the real kivo binary: splash page, engine page, injected globals, logs, the
// start-minimized decision and the engine fallbacks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { startKivo, makeHome, makeInstall, waitFor, sleep } from '../lib/kivo.mjs';
import { buildDir, startEngine, ENGINE_URL } from '../lib/engine.mjs';

const SPLASH_PREFIX = 'data:text/html;charset=utf-8,';

// The real engine, started once the file `gate` exists, so that the splash page is surely seen first.
const gatedEngine = (gate) => makeInstall({
  engine: 'script',
  engineScript: `#!/bin/sh\nwhile [ ! -e '${gate}' ]; do sleep 0.05; done\nexec '${path.join(buildDir(), 'engine', 'kivo-engine')}' "$@"\n`,
});

test('a cold start shows the splash page, then the engine page with the shell globals', async () => {
  const home = makeHome();
  const gate = path.join(home.root, 'engine-may-start');
  const install = gatedEngine(gate);
  const kivo = await startKivo({ home, install });
  try {
    // The window may still show its empty page before the splash is loaded.
    const first = await waitFor(async () => {
      const url = await kivo.session.url();
      return url && url !== 'about:blank' ? url : null;
    }, { timeoutMs: 30000, what: 'the first page' });
    assert.ok(first.startsWith(SPLASH_PREFIX), `first page: ${first.slice(0, 80)}`);
    assert.match(decodeURIComponent(first), /Kivo <b>Torrent<\/b>/);
    assert.equal(kivo.visibleWindows().length, 1);
    writeFileSync(gate, '');

    await kivo.waitEnginePage();
    assert.equal(await kivo.session.url(), `${ENGINE_URL}/`);
    const globals = await kivo.session.execute(
      'return [window.__KIVO_VERSION__, window.__KIVO_PORTABLE__, window.__KIVO_DATADIR__, window.__KIVO_PLUGINS__]');
    assert.deepEqual(globals.slice(0, 3), ['0.3.45', false, kivo.home.dataRoot]);
    assert.ok(Array.isArray(globals[3]));
    // Signed in by the shell's session cookie from the full sync the page starts as its script begins
    // to run, the only one of the load.
    await waitFor(() => kivo.session.execute('return document.querySelector("[data-torrent-list]") !== null'), { what: 'the signed-in list' });
    const loaded = await kivo.session.execute('return performance.getEntriesByType("resource").map((e) => e.name)');
    assert.equal(loaded.filter((name) => name.endsWith('/api/v2/sync/maindata?rid=0')).length, 1, loaded.join('\n'));

    const log = kivo.logText();
    assert.ok(existsSync(path.join(kivo.home.dataRoot, 'logs', 'kivo.log')));
    const startup = log.split('\n').filter((l) => l.includes('[startup] ')).map((l) => l.slice(l.indexOf('[startup] ')));
    assert.equal(startup.length, 3, log);
    assert.match(startup[0], /^\[startup\] engine process spawned at \d+ms$/);
    assert.match(startup[1], /^\[startup\] engine port ready in \d+ms → navigating to app$/);
    assert.match(startup[2], /^\[startup\] app UI loaded in \d+ms \(cold start total\)$/);
    // The log service's own file, named after the product, gets the same records.
    const serviceLog = readFileSync(path.join(kivo.home.serviceLogDir, 'Kivo.log'), 'utf8');
    assert.match(serviceLog, /\[startup\] app UI loaded in/);
    // Every record goes to the standard output twice.
    const spawnedLines = kivo.output.split('\n').filter((l) => l.includes('[startup] engine process spawned at'));
    assert.equal(spawnedLines.length, 2, kivo.output);
  } finally {
    await kivo.stop();
    install.dispose();
    home.dispose();
  }
});

test('"--minimized" with startMinimized on keeps the window hidden while the page loads', async () => {
  const home = makeHome();
  home.writeAppConfig({ startMinimized: true });
  const kivo = await startKivo({ home, args: ['--minimized'] });
  try {
    await kivo.waitEnginePage();
    assert.equal(kivo.visibleWindows().length, 0);
    assert.equal(kivo.allWindows().length > 0, true);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});

test('the window shows unless both "--minimized" and startMinimized true in the data root', async (t) => {
  for (const [what, config, args] of [
    ['no setting', null, ['--minimized']],
    ['the text "true"', { startMinimized: 'true' }, ['--minimized']],
    ['no argument', { startMinimized: true }, []],
    ['another case', { startMinimized: true }, ['--Minimized']],
    ['more after the argument', { startMinimized: true }, ['--minimized=1']],
    ['the setting only in the configured data folder', 'in-data-folder', ['--minimized']],
  ]) {
    await t.test(what, async () => {
      const home = makeHome();
      if (config === 'in-data-folder') {
        const folder = path.join(home.root, 'configured');
        mkdirSync(folder, { recursive: true });
        writeFileSync(path.join(folder, 'kivo-config.json'), JSON.stringify({ startMinimized: true }));
        home.writeAppConfig({ dataDir: folder });
      } else if (config) {
        home.writeAppConfig(config);
      }
      const kivo = await startKivo({ home, args });
      try {
        await waitFor(() => kivo.visibleWindows().length === 1, { what: 'the window to show' });
      } finally {
        await kivo.stop();
        home.dispose();
      }
    });
  }
});

test('without an engine executable the external server is shown', async () => {
  const engine = await startEngine();
  const home = makeHome();
  const install = makeInstall({ engine: 'none' });
  // The external-server file in the data folder names the running engine.
  mkdirSync(home.dataRoot, { recursive: true });
  writeFileSync(path.join(home.dataRoot, 'kivo.json'), JSON.stringify({ serverUrl: ENGINE_URL }));
  const kivo = await startKivo({ home, install });
  try {
    await kivo.waitEnginePage();
    assert.deepEqual(kivo.enginePids(), [], 'no engine started by kivo');
    // Its pages are not Kivo's own: they get no commands and no page key.
    assert.equal(await kivo.session.execute('return typeof window.__KIVO_IPC__'), 'undefined');
    await kivo.sendCommands('kivo-quit:1');
    await sleep(1000);
    assert.ok(kivo.running());
    // Quitting sends no shutdown request to an external server: it keeps running.
    process.kill(kivo.pid, 'SIGTERM');
    await kivo.waitExit();
    await sleep(500);
    assert.ok(engine.pid && (await engine.get('app/version')));
  } finally {
    await kivo.stop();
    await engine.dispose();
    install.dispose();
    home.dispose();
  }
});

// The wait is 30 s; the test build takes a shorter one from KIVO_TEST_ENGINE_PORT_WAIT_MS.
test('an engine that never opens its port leads to the failure page after the wait', async () => {
  const install = makeInstall({ engine: 'script', engineScript: '#!/bin/sh\nexec sleep 600\n' });
  const kivo = await startKivo({ install, env: { KIVO_TEST_ENGINE_PORT_WAIT_MS: '8000' } });
  try {
    const first = await waitFor(async () => {
      const url = await kivo.session.url();
      return url && url !== 'about:blank' ? url : null;
    }, { timeoutMs: 30000, what: 'the first page' });
    // Under load the driver's session may come only after the wait: then the failure page is the first.
    assert.match(decodeURIComponent(first), /토렌트 엔진을 준비하는 중|엔진을 시작하지 못했습니다/);
    await waitFor(async () => decodeURIComponent(await kivo.session.url()).includes('엔진을 시작하지 못했습니다'),
      { timeoutMs: 30000, what: 'the failure page' });
    const log = kivo.logText();
    // The whole wait lies between the engine's start and the failure.
    const at = (pattern) => {
      const line = log.split('\n').find((l) => pattern.test(l));
      assert.ok(line, `${pattern} in\n${log}`);
      const [, day, time] = /^\[(\d{4}-\d\d-\d\d)\]\[(\d\d:\d\d:\d\d\.\d{3})\]/.exec(line);
      return new Date(`${day}T${time}`).getTime();
    };
    const waited = at(/engine did not open port 8384 within 8s$/) - at(/\[startup\] engine process spawned at/);
    assert.ok(waited >= 7990, `failed after ${waited} ms`);
  } finally {
    await kivo.stop();
    install.dispose();
  }
});

test('a system bus that takes connections and never answers is handed neither to the engine nor to the window', async () => {
  const home = makeHome();
  // A bus that accepts every connection and never says a word.
  const socket = path.join(home.root, 'silent-system-bus');
  const held = [];
  const silent = net.createServer((c) => { held.push(c); c.on('error', () => {}); });
  await new Promise((resolve) => silent.listen(socket, resolve));
  const address = `unix:path=${socket}`;
  let kivo = null;
  try {
    kivo = await startKivo({ home, env: { DBUS_SYSTEM_BUS_ADDRESS: address } });
    await kivo.waitEnginePage();
    assert.ok(held.length > 0, 'the bus was asked');
    assert.ok(kivo.logText().includes(`the system bus at ${address} did not answer within 2000ms: the engine and the window are started without it`),
      kivo.logText());
    const engine = kivo.enginePids()[0];
    const environ = readFileSync(`/proc/${engine}/environ`, 'utf8').split('\0');
    assert.ok(!environ.includes(`DBUS_SYSTEM_BUS_ADDRESS=${address}`), environ.filter((e) => e.startsWith('DBUS')).join(' '));
  } finally {
    await kivo?.stop();
    for (const c of held) c.destroy();
    silent.close();
    home.dispose();
  }
});
