// Kivo's own files across an exit: the window state of a window the system closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startKivo, makeHome, waitFor } from '../lib/kivo.mjs';

test('a system close with CloseToTray off stores the window state of that moment', async () => {
  const home = makeHome();
  const kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage();
    await kivo.sendCommands(`kivo-setclosetotray:${Date.now()}:0`);
    await kivo.commandsTaken();
    const xdo = (...args) => execFileSync('xdotool', args.map(String), {
      env: { ...process.env, DISPLAY: kivo.display.display }, encoding: 'utf8' }).trim();
    // GTK names its small helper windows "Kivo" too: the main window is the largest.
    const size = (id) => {
      const v = Object.fromEntries(xdo('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
      return Number(v.WIDTH) * Number(v.HEIGHT);
    };
    const main = kivo.visibleWindows().sort((a, b) => size(b) - size(a))[0];
    xdo('windowsize', main, 1000, 700);
    xdo('windowmove', main, 50, 60);
    await waitFor(async () => {
      const r = await kivo.session.windowRect();
      return r.width === 1000 && r.height === 700 && r.x === 50 && r.y === 60;
    }, { what: 'the new size and place' });
    kivo.requestClose();
    await kivo.waitExit();
    const stored = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'app.kivo.desktop', '.window-state.json'), 'utf8'));
    assert.equal(stored.main.width, 1000);
    assert.equal(stored.main.height, 700);
    assert.deepEqual([stored.main.x, stored.main.y], [50, 60]);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});
