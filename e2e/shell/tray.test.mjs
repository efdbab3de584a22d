// The tray icon as a desktop panel sees it: a StatusNotifierWatcher on a session bus of the test's own,
// which every Kivo's icon registers with, and the icon's menu reached through the dbusmenu interface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeInstall, startKivo, waitFor } from '../lib/kivo.mjs';
import { startSessionBus, startWatcher } from '../lib/session_bus.mjs';

// Kivos started side by side in one round, each with its home and display.
const AT_ONCE = 3;

async function startMany(count, options) {
  const started = await Promise.allSettled(Array.from({ length: count }, () => startKivo(options)));
  const kivos = started.filter((s) => s.status === 'fulfilled').map((s) => s.value);
  const failed = started.find((s) => s.status === 'rejected');
  if (failed) {
    await Promise.all(kivos.map((k) => k.stop()));
    throw failed.reason;
  }
  return kivos;
}

/** Waits until `count` more Kivos (distinct bus connections) than `before` have registered. */
function waitRegistered(watcher, before, count, what) {
  return waitFor(() => new Set(watcher.registrations().slice(before)).size >= count,
    { timeoutMs: 45000, what: `${count} tray icons to register ${what} (registered: ${watcher.registrations().slice(before).length})` });
}

test('the tray icon registers with the desktop\'s watcher at every start, also one that comes after Kivo', async () => {
  const bus = await startSessionBus();
  const install = makeInstall({ engine: 'none' });
  const env = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  let watcher = null;
  try {
    // The watcher is there first, as on a desktop.
    watcher = await startWatcher(bus.address);
    for (let round = 0; round < 2; round++) {
      const before = watcher.registrations().length;
      const kivos = await startMany(AT_ONCE, { install, env });
      try {
        await waitRegistered(watcher, before, AT_ONCE, `with a watcher there first (round ${round + 1})`);
      } finally {
        await Promise.all(kivos.map((k) => k.stop()));
      }
    }
    watcher.stop();

    // The watcher comes once the Kivos are up (a panel started late, or started again).
    watcher = null;
    const kivos = await startMany(AT_ONCE, { install, env });
    try {
      await Promise.all(kivos.map((k) => waitFor(() => k.visibleWindows().length > 0, { what: 'the window shown' })));
      watcher = await startWatcher(bus.address);
      await waitRegistered(watcher, 0, AT_ONCE, 'with a watcher that came later');
    } finally {
      await Promise.all(kivos.map((k) => k.stop()));
    }
  } finally {
    watcher?.stop();
    install.dispose();
    bus.stop();
  }
});

test('"Open Kivo" in the tray icon\'s menu brings the window closed to the tray back', async () => {
  const bus = await startSessionBus();
  const install = makeInstall({ engine: 'none' });
  const watcher = await startWatcher(bus.address);
  const kivo = await startKivo({ install, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  try {
    await waitRegistered(watcher, 0, 1, 'before its menu is used');
    await waitFor(() => kivo.visibleWindows().length > 0, { what: 'the window shown' });
    // A close request with CloseToTray on hides the window in the tray.
    kivo.requestClose();
    await waitFor(() => kivo.visibleWindows().length === 0, { what: 'the window hidden in the tray' });
    assert.ok(kivo.running());
    await watcher.click('Open Kivo');
    await waitFor(() => kivo.visibleWindows().length > 0, { what: 'the window back from the tray' });
  } finally {
    await kivo.stop();
    watcher.stop();
    install.dispose();
    bus.stop();
  }
});
