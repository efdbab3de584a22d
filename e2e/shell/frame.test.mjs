// The frame in the real Kivo window: the title bar's window buttons and drag, and the tray's start-all.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startKivo, waitFor, sleep } from '../lib/kivo.mjs';
import { makeTorrent } from '../lib/engine.mjs';

let kivo;
let wm;
let files;

const xdo = (...args) =>
  execFileSync('xdotool', args.map(String), { env: { ...process.env, DISPLAY: kivo.display.display }, encoding: 'utf8' }).trim();

let mainId = null;

/** The main window: GTK also names its small helper windows "Kivo", so take the largest. */
function mainWindow() {
  if (mainId) return mainId;
  const ids = kivo.visibleWindows();
  assert.ok(ids.length > 0, 'a visible Kivo window');
  mainId = ids.map((id) => [id, geometry(id)]).sort((a, b) => b[1].width * b[1].height - a[1].width * a[1].height)[0][0];
  return mainId;
}

function geometry(id) {
  const out = xdo('getwindowgeometry', '--shell', id);
  const v = Object.fromEntries(out.split('\n').map((l) => l.split('=')));
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) };
}

const visible = () => kivo.visibleWindows().length > 0;

/** Screen position of the centre of an element of the page (the page fills the frameless window). */
async function screenPoint(selector, dx = 0) {
  const r = await kivo.session.execute(
    'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };',
    [selector],
  );
  const g = geometry(mainWindow());
  return { x: Math.round(g.x + r.x + r.w / 2 + dx), y: Math.round(g.y + r.y + r.h / 2) };
}

function engine(method, endpoint, body) {
  return kivo.home.engineApi(endpoint, { method, body });
}

before(async () => {
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-frame-'));
  kivo = await startKivo();
  // A window manager, so that minimize and maximize have someone to act on them.
  wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display }, stdio: 'ignore' });
  await kivo.waitEnginePage();
  await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-titlebar]") && !!document.querySelector("[data-toolbar]")'), {
    what: 'the title bar over the signed-in page',
  });
  await waitFor(() => visible(), { what: 'the window to show' });
  await sleep(500);
});

after(async () => {
  if (wm?.pid) { try { process.kill(wm.pid, 'SIGTERM'); } catch { /* gone */ } }
  await kivo?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('the title bar carries the brand and three window buttons inside the shell', async () => {
  const labels = await kivo.session.execute(
    'return [...document.querySelectorAll("[data-titlebar] button")].map((b) => b.getAttribute("aria-label"));',
  );
  assert.deepEqual(labels, ['Minimize', 'Maximize', 'Close']);
  assert.match(await kivo.session.execute('return document.querySelector("[data-titlebar]").textContent;'), /Kivo Torrent/);
  // Inside the shell the toolbar leaves the brand to the title bar.
  assert.equal(await kivo.session.execute('return document.querySelectorAll("[data-toolbar] [data-brand]").length;'), 0);
});

test('maximize toggles the window between full screen and its size', async () => {
  const id = mainWindow();
  const before = geometry(id);
  await kivo.session.execute('document.querySelector("[data-window-button=maximize]").click();');
  const big = await waitFor(() => { const g = geometry(id); return g.width >= 1900 && g.height >= 1150 && g; }, { what: 'the maximized window' });
  assert.ok(big.width > before.width);
  await kivo.session.execute('document.querySelector("[data-window-button=maximize]").click();');
  await waitFor(() => { const g = geometry(id); return Math.abs(g.width - before.width) < 4 && Math.abs(g.height - before.height) < 4; }, {
    what: 'the restored size',
  });
});

test('dragging the bar moves the window; a button or a double-click does not', async () => {
  const id = mainWindow();
  const start = geometry(id);
  const p = await screenPoint('[data-titlebar] > div[data-titlebar-drag]');
  xdo('mousemove', p.x, p.y);
  xdo('mousedown', 1);
  for (let i = 1; i <= 10; i++) { xdo('mousemove', p.x + i * 15, p.y + i * 8); await sleep(30); }
  xdo('mouseup', 1);
  const moved = await waitFor(() => { const g = geometry(id); return (g.x !== start.x || g.y !== start.y) && g; }, { what: 'the window to move' });
  assert.ok(Math.abs(moved.x - start.x - 150) <= 20, `moved by ${moved.x - start.x} across`);
  assert.ok(Math.abs(moved.y - start.y - 80) <= 20, `moved by ${moved.y - start.y} down`);

  // Pressing on the maximize button and moving away neither drags nor clicks.
  const b = await screenPoint('[data-window-button=maximize]');
  xdo('mousemove', b.x, b.y);
  xdo('mousedown', 1);
  for (let i = 1; i <= 6; i++) { xdo('mousemove', b.x - i * 20, b.y + i * 10); await sleep(30); }
  xdo('mouseup', 1);
  await sleep(500);
  const still = geometry(id);
  assert.deepEqual([still.x, still.y, still.width], [moved.x, moved.y, moved.width]);

  // A double-click on the bar does not maximize.
  const q = await screenPoint('[data-titlebar] > div[data-titlebar-drag]');
  xdo('mousemove', q.x, q.y);
  xdo('click', '--repeat', 2, '--delay', 80, 1);
  await sleep(800);
  assert.equal(geometry(id).width, moved.width);
});

test('minimize hides the window until it is brought back', async () => {
  const id = mainWindow();
  await kivo.session.execute('document.querySelector("[data-window-button=minimize]").click();');
  await waitFor(() => !visible(), { what: 'the window to be minimized' });
  xdo('windowmap', id);
  xdo('windowactivate', id);
  await waitFor(() => visible(), { what: 'the window to come back' });
});

test('the tray\'s "Start all" starts every torrent through the page', async () => {
  const made = ['tray-one.bin', 'tray-two.bin'].map((n) => makeTorrent(files, n));
  for (const m of made) {
    const form = new FormData();
    form.append('torrents', new Blob([readFileSync(m.torrent)]), path.basename(m.torrent));
    form.append('savepath', m.dataDir);
    form.append('paused', 'true');
    form.append('stopped', 'true');
    await engine('POST', 'torrents/add', form);
  }
  const stopped = (t) => /^(stopped|paused)/.test(t.state);
  await waitFor(async () => { const l = await engine('GET', 'torrents/info'); return l.length === 2 && l.every(stopped); }, { what: 'two stopped torrents' });
  // No tray host can be scripted under Xvfb: the menu item's handler emits the tray event to the
  // pages through the shell, which is what this does.
  await kivo.session.executeAsync(
    'const done = arguments[arguments.length - 1]; window.__KIVO_SHELL__.core.invoke("plugin:event|emit", { event: "kivo:tray", payload: "start-all" }).then(() => done(true), (e) => done(String(e)));',
  );
  await waitFor(async () => (await engine('GET', 'torrents/info')).every((t) => !stopped(t)), { what: 'every torrent to start' });
});

test('a row’s menu opened right after the page loads stays open while the page sends commands', async () => {
  const exec = (script) => kivo.session.execute(script);
  await exec('window.__beforeReload = true; location.reload(); return true;');
  await waitFor(() => exec('return window.__beforeReload !== true'), { what: 'the page to load again' });
  await kivo.waitEnginePage();
  await waitFor(() => exec('return !!document.querySelector("tbody tr[data-hash]")'), { what: 'the rows after the reload' });
  // Notes when the menu first shows, however briefly.
  await exec(`window.__menuSeen = false;
    new MutationObserver((_, o) => {
      if (document.querySelector('[data-context-menu="torrent"]')) { window.__menuSeen = true; o.disconnect(); }
    }).observe(document.body, { childList: true, subtree: true });
    return true;`);
  // A real right-click: the menu's own closing rules see what a user's input gives them. A page
  // still laying itself out under load may have moved the row from under the pointer: then again.
  let clicked = 0;
  await waitFor(async () => {
    if (await exec('return window.__menuSeen')) return true;
    if (Date.now() - clicked > 2000) {
      const p = await screenPoint('tbody tr[data-hash] td[data-c=name]');
      xdo('mousemove', p.x, p.y);
      xdo('click', 3);
      clicked = Date.now();
    }
    return false;
  }, { what: 'the row’s menu' });
  const opened = Date.now();
  // The page's own senders: a clipboard read on every focus of the window, and the silent update
  // check a few seconds after the page started.
  // The shell's answer to the read shows that the command reached it.
  await exec(`let answer;
    window.__clipAnswered = false;
    Object.defineProperty(window, '__kivoClip', {
      configurable: true,
      get: () => answer,
      set: (f) => { answer = (text) => { window.__clipAnswered = true; f(text); }; },
    });
    window.dispatchEvent(new Event('focus'));
    return true;`);
  await waitFor(() => exec('return window.__clipAnswered'), { what: 'the shell’s answer to the clipboard read' });
  await waitFor(() => exec('return typeof window.__kivoUpdateResult === "function"'), { what: 'the update check sent' });
  while (Date.now() - opened < 10000) {
    assert.equal(await exec('return !!document.querySelector("[data-context-menu]")'), true, `menu gone ${Date.now() - opened} ms after it opened`);
    await exec('window.dispatchEvent(new Event("focus")); return true;');
    await sleep(500);
  }
  await exec('window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); return true;');
  await waitFor(() => exec('return !document.querySelector("[data-context-menu]")'), { what: 'the menu closed by Escape' });
});

test('Shift+F10 and the Menu key open the focused row’s menu with its first item focused; Shift+Tab reaches the filters', async () => {
  const exec = (script) => kivo.session.execute(script);
  const p = await screenPoint('tbody tr[data-hash] td[data-c=name]');
  xdo('mousemove', p.x, p.y);
  xdo('click', 1);
  await waitFor(() => exec('return document.activeElement?.matches("tr[data-hash]") === true'), { what: 'the clicked row focused' });
  for (const key of ['shift+F10', 'Menu']) {
    xdo('key', key);
    await waitFor(() => exec('return document.activeElement?.closest("[data-context-menu]")?.dataset.contextMenu === "torrent"'), {
      what: `the row’s menu from ${key}`,
    });
    assert.equal(await exec('return document.activeElement.dataset.item'), 'start');
    xdo('key', 'Escape');
    await waitFor(() => exec('return !document.querySelector("[data-context-menu]") && document.activeElement?.matches("tr[data-hash]") === true'), {
      what: 'the focus back on the row',
    });
  }
  // Back from the list to the sidebar's filters, and one chosen with Enter.
  const entry = (id) => `document.activeElement?.dataset.entry === "${id}"`;
  for (let i = 0; i < 40 && !(await exec(`return ${entry('status:stopped')}`)); i++) xdo('key', 'shift+Tab');
  xdo('key', 'Return');
  await waitFor(() => exec('return !document.querySelector("tbody tr[data-hash]")'), { what: 'the Stopped filter, which no torrent passes' });
  for (let i = 0; i < 10 && !(await exec(`return ${entry('status:all')}`)); i++) xdo('key', 'shift+Tab');
  xdo('key', 'space');
  await waitFor(() => exec('return !!document.querySelector("tbody tr[data-hash]")'), { what: 'every torrent again' });
});

test('the close button asks; "Minimize to tray" with "Don\'t ask again" hides now and from then on', async () => {
  const exec = (script) => kivo.session.execute(script);
  await exec('document.querySelector("[data-window-button=close]").click();');
  await waitFor(() => exec('return !!document.querySelector("[data-close-dialog]")'), { what: 'the close dialog' });
  assert.ok(visible(), 'asking leaves the window up');
  await exec('document.querySelector("[data-close-dialog] input[type=checkbox]").click(); document.querySelector("[data-choice=tray]").click();');
  await waitFor(() => !visible(), { what: 'the window to hide in the tray' });
  assert.ok(kivo.running());
  const prefs = JSON.parse(await exec('return localStorage.getItem("kivo.prefs")'));
  assert.equal(prefs.askOnClose, false);
  assert.equal(prefs.closeToTray, true);
  assert.equal(await exec('return !!document.querySelector("[data-close-dialog]")'), false);

  // The next press (driven in the hidden page) asks nothing: it only hides again.
  await exec('document.querySelector("[data-window-button=close]").click();');
  await sleep(800);
  assert.equal(await exec('return !!document.querySelector("[data-close-dialog]")'), false);
  assert.ok(!visible());
  assert.ok(kivo.running());
});
