// The platform layer on the real binary: WebDriver reaches the main window's page, the page's calls
// pass the grant, and a second start hands its arguments to the running instance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeHome, makeInstall, startDisplay, startKivo, stubEngine, waitFor } from '../lib/kivo.mjs';

// Invokes a command through the page's IPC global; resolves to ['ok', value] or ['err', text].
const INVOKE = `const [cmd, args, done] = arguments;
  window.__KIVO_IPC__.invoke(cmd, args).then((v) => done(['ok', v]), (e) => done(['err', String(e)]));`;

test('a WebDriver session drives the main window and its page calls pass the grant', async () => {
  const kivo = await startKivo();
  try {
    // The window holds an empty page until its first page has loaded.
    await waitFor(() => kivo.session.execute('return location.href !== "about:blank" && document.readyState === "complete"'),
      { what: 'the first page' });
    assert.equal(await kivo.session.title(), 'Kivo');
    // The splash page is no page of the engine: no shell objects there (unless the engine's page came first).
    const splash = await kivo.session.execute(`return location.protocol === 'data:'
      ? [typeof window.__KIVO_IPC__, typeof window.__KIVO_SHELL__] : null`);
    if (splash) assert.deepEqual(splash, ['undefined', 'undefined']);
    await kivo.waitEnginePage();
    assert.deepEqual(await kivo.session.execute('return [typeof window.__KIVO_IPC__, typeof window.__KIVO_SHELL__]'),
      ['object', 'object']);
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['plugin:app|version', {}]), ['ok', '0.3.45']);
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['plugin:window|is_maximized', { label: 'main' }]), ['ok', false]);
    for (const cmd of ['plugin:dialog|open', 'plugin:clipboard|read_text', 'plugin:window|internal_toggle_maximize']) {
      const [k] = await kivo.session.executeAsync(INVOKE, [cmd, {}]);
      assert.equal(k, 'err', cmd);
    }
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['plugin:opener|open_url', { url: 'https://example.com/', with: null }]),
      ['err', 'Not allowed to open url https://example.com/']);
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['app_version', {}]), ['ok', '0.3.45']);
    assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['Is_Portable', {}]), ['err', 'command Is_Portable not found']);
  } finally {
    await kivo.stop();
  }
});

function runSecond(binary, args, cwd, env) {
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(binary, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    // Only a start that hangs is ended; on a loaded machine a start may take seconds.
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, ms: Date.now() - started, output });
    });
  });
}

for (const fallback of [false, true]) {
  test(`a second start hands over through ${fallback ? 'the per-user fallback folder' : 'the runtime folder'} and ends without a window or an engine of its own`, async () => {
    const home = makeHome();
    // Without a runtime folder the socket lives in a folder of the user under TMPDIR.
    const tmp = path.join(home.root, 'tmp');
    mkdirSync(tmp);
    const extraEnv = fallback ? { XDG_RUNTIME_DIR: '', TMPDIR: tmp } : {};
    const kivo = await startKivo({ home, env: extraEnv });
    const cwd = mkdtempSync(path.join(tmpdir(), 'kivo-second-cwd-'));
    try {
      await kivo.waitEnginePage();
      const socket = fallback ? path.join(tmp, `app.kivo.desktop-${process.getuid()}`, 'instance.sock')
        : path.join(home.env.XDG_RUNTIME_DIR, 'app.kivo.desktop.sock');
      assert.ok(existsSync(socket), socket);
      // The second start needs no display: it hands over before it would open one.
      const env = { ...process.env, ...home.env, NO_AT_BRIDGE: '1', ...extraEnv };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      const args = ['magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567', '--some flag'];
      const engines = kivo.enginePids();
      const windows = kivo.visibleWindows().length;
      const second = await runSecond(kivo.install.binary, args, cwd, env);
      // Without a display it could not have opened a window: it handed over before setup.
      assert.equal(second.code, 0, second.output);
      assert.equal(second.output, '');
      assert.deepEqual(kivo.enginePids(), engines, 'no engine of its own');
      assert.equal(kivo.visibleWindows().length, windows);
      assert.equal(kivo.logText().match(/\[startup\] engine process spawned/g).length, 1, 'no second setup');
      assert.ok(kivo.running());
      const expected = `second start in ${cwd} with ${JSON.stringify([kivo.install.binary, ...args])}`;
      await waitFor(() => kivo.logText().includes(expected), { timeoutMs: 5000, what: 'the hand-over in the log' });
    } finally {
      await kivo.stop();
      home.dispose();
      rmSync(cwd, { recursive: true, force: true });
    }
  });
}

test('pages receive events emitted to them', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const got = await kivo.session.executeAsync(`const done = arguments[0];
      window.__KIVO_SHELL__.event.listen('kivo:probe', (e) => done(e.payload))
        .then(() => window.__KIVO_IPC__.invoke('plugin:event|emit', { event: 'kivo:probe', payload: { n: 1, s: '"<q>' } }))
        .catch((e) => done('failed: ' + e));`);
    assert.deepEqual(got, { n: 1, s: '"<q>' });
  } finally {
    await kivo.stop();
  }
});

test('the window state is stored at exit and restored before the first show', async () => {
  const home = makeHome();
  try {
    const stateFile = path.join(home.env.XDG_CONFIG_HOME, 'app.kivo.desktop', '.window-state.json');
    let kivo = await startKivo({ home });
    try {
      await kivo.waitEnginePage();
      await kivo.sendCommands(`kivo-quit:${Date.now()}`);
      await kivo.waitExit();
    } finally {
      await kivo.stop();
    }
    const stored = JSON.parse(readFileSync(stateFile, 'utf8'));
    assert.equal(stored.main.width, 1240);
    assert.equal(stored.main.height, 780);
    writeFileSync(stateFile, JSON.stringify({ main: { ...stored.main, x: 30, y: 40, width: 900, height: 600 } }));

    kivo = await startKivo({ home });
    try {
      const rect = await kivo.session.windowRect();
      assert.deepEqual([rect.x, rect.y, rect.width, rect.height], [30, 40, 900, 600]);
    } finally {
      await kivo.stop();
    }
  } finally {
    home.dispose();
  }
});

// Saved by a larger screen, or spoiled: the window opens inside the display (1920 x 1200 under the
// test's Xvfb) at no less than its own minimum, and shows its page.
test('a saved window size far beyond the screen, negative or zero still opens a window that shows its page', async () => {
  const page = "<!doctype html><title>stub</title><p>Kivo's stub</p>";
  const install = makeInstall({ engine: 'script', engineScript: stubEngine({ page }) });
  const home = makeHome();
  const stateFile = path.join(home.env.XDG_CONFIG_HOME, 'app.kivo.desktop', '.window-state.json');
  const cases = [
    { x: 0, y: 0, width: 20000, height: 20000 },
    { x: 100, y: 100, width: 40000, height: 40000 },
    { x: 10, y: 10, width: 2000000, height: 2000000 },
    { x: -40000, y: -40000, width: -1240, height: -780 },
    { x: 0, y: 0, width: 0, height: 0 },
  ];
  try {
    for (const saved of cases) {
      mkdirSync(path.dirname(stateFile), { recursive: true });
      writeFileSync(stateFile, JSON.stringify({ main: { ...saved, maximized: false, visible: true, decorated: false, fullscreen: false } }));
      const kivo = await startKivo({ home, install });
      try {
        await kivo.waitEnginePage();
        assert.equal(await (await fetch('http://127.0.0.1:8384/')).text(), page);
        await waitFor(() => kivo.visibleWindows().length > 0, { what: 'the window shown' });
        const rect = await kivo.session.windowRect();
        const where = `${JSON.stringify(saved)} opened at ${JSON.stringify(rect)}`;
        assert.ok(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= 1920 && rect.y + rect.height <= 1200, where);
        assert.ok(rect.width >= 760 && rect.height >= 480, where);
      } finally {
        await kivo.stop();
      }
    }
  } finally {
    home.dispose();
    install.dispose();
  }
});

test('the shell serves its embedded web build on its own scheme, without the shell\'s calls', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    await kivo.session.navigate('kivo://localhost/index.html');
    let shown = '';
    await waitFor(async () => {
      shown = await kivo.session.execute('return location.href + " " + document.readyState');
      return shown === 'kivo://localhost/index.html complete';
    }, { timeoutMs: 30000, what: 'the asset page' }).catch((e) => { throw new Error(`${e.message}; the window shows ${shown.slice(0, 120)}`); });
    assert.equal(await kivo.session.title(), 'Kivo');
    assert.equal(await kivo.session.execute('return document.querySelectorAll("#app").length'), 1);
    const css = await kivo.session.executeAsync(`const done = arguments[0];
      fetch(document.querySelector('link[rel=stylesheet]').href).then((r) => r.text()).then((t) => done(t.length), (e) => done(String(e)));`);
    assert.ok(css > 1000, String(css));
    // Only the engine's pages may call the shell.
    assert.equal(await kivo.session.execute('return typeof window.__KIVO_IPC__'), 'undefined');
  } finally {
    await kivo.stop();
  }
});

/** Runs Kivo until it ends, or until its output matches `until` (then ends it: `reached`). */
function runKivo(binary, env, until = null) {
  return new Promise((resolve) => {
    const child = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stderr = '';
    let stdout = '';
    let reached = false;
    const check = () => {
      if (until && !reached && until.test(stderr + stdout)) {
        reached = true;
        child.kill('SIGKILL');
      }
    };
    child.stderr.on('data', (d) => { stderr += d; check(); });
    child.stdout.on('data', (d) => { stdout += d; check(); });
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr, reached });
    });
  });
}

test('fatal start-up failures end the process at once with their message', async () => {
  const install = makeInstall({ engine: 'none' });
  const display = await startDisplay();
  try {
    const cases = [
      {
        what: 'no display',
        prepare: () => {},
        display: false,
        message: /^error while building the Kivo application: cannot open the display$/m,
      },
    ];
    for (const c of cases) {
      const home = makeHome();
      try {
        c.prepare(home);
        const env = { ...process.env, ...home.env, NO_AT_BRIDGE: '1' };
        delete env.WAYLAND_DISPLAY;
        delete env.DBUS_SESSION_BUS_ADDRESS;
        if (c.display) env.DISPLAY = display.display;
        else delete env.DISPLAY;
        const r = await runKivo(install.binary, env);
        assert.equal(r.code, 101, `${c.what}: ${r.signal ?? ''} ${r.stderr}`);
        assert.match(r.stderr, c.message, c.what);
      } finally {
        home.dispose();
      }
    }
  } finally {
    display.stop();
    install.dispose();
  }
});

test('a log folder that cannot be made is no reason to refuse to start: the records go to the standard error', async () => {
  const install = makeInstall({ engine: 'none' });
  const display = await startDisplay();
  const home = makeHome();
  try {
    // A file where the data folder's "logs" folder belongs.
    mkdirSync(home.dataRoot, { recursive: true });
    writeFileSync(path.join(home.dataRoot, 'logs'), 'not a folder');
    const env = { ...process.env, ...home.env, NO_AT_BRIDGE: '1', DISPLAY: display.display };
    delete env.WAYLAND_DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const r = await runKivo(install.binary, env, /\[startup\] /);
    assert.ok(r.reached, `Kivo went on with its start: ${r.code ?? r.signal} ${r.stderr}`);
    assert.match(r.stderr, /the log file \S+Kivo\.log is not written .*: it is not a folder; the records go to the standard error/);
  } finally {
    home.dispose();
    display.stop();
    install.dispose();
  }
});
