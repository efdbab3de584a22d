// Runs the real `kivo` binary under its own Xvfb display and drives its window through
// WebKitWebDriver (the binary is started with "--automation", built with KIVO_TEST_HOOKS=ON). Every
// run gets a temporary HOME and XDG_* folders, so the single-instance guard, the data folder and the
// window state never touch the user's. Engines listen on the fixed port 8384: run.mjs runs each test
// file in a network namespace of its own; nothing here takes a lock.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { startDisplay } from './display.mjs';
import { ENGINE_PORT } from './engine.mjs';
import { ENGINE_LOGIN_FILE, IDENTIFIER, makeHome, makeInstall, SHELL_MODULE, STUBBORN_ENGINE, stubEngine } from './home.mjs';
import { kivoHelpers } from './kivo_helpers.mjs';
import { freePort, portOpen } from './ports.mjs';
import { childPids, killPid, killTree, kivoPidsOf, live, pidAlive, processName } from './processes.mjs';
import { answerWithin, sleep, waitFor } from './wait.mjs';
import { Session } from './webdriver.mjs';

export { ENGINE_PORT, portOpen, sleep, waitFor };
export { ENGINE_LOGIN_FILE, IDENTIFIER, makeHome, makeInstall, SHELL_MODULE, STUBBORN_ENGINE, stubEngine };
export { childPids, killTree, kivoPidsOf, pidAlive, startDisplay };

/**
 * Starts Kivo. Options: `args` (after "--automation"), `home` (makeHome(); a fresh one by default),
 * `install` (makeInstall(); a copy with the real engine by default), `env` (extra variables), `cwd`
 * (the folder Kivo starts in; the test's own by default).
 * Returns a handle with the session, the processes' PIDs, the output and helpers; call `stop()`.
 */
export async function startKivo({ args = [], home, install, env = {}, cwd } = {}) {
  const ownHome = !home;
  const ownInstall = !install;
  home ??= makeHome();
  install ??= makeInstall();
  const display = await startDisplay();
  const port = await freePort();
  const driverEnv = { ...process.env, ...home.env, DISPLAY: display.display, NO_AT_BRIDGE: '1', ...env };
  delete driverEnv.WAYLAND_DISPLAY;
  // No session bus unless the test brings its own.
  if (!('DBUS_SESSION_BUS_ADDRESS' in env)) delete driverEnv.DBUS_SESSION_BUS_ADDRESS;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  live.add(driver.pid);
  const kivo = {
    home,
    install,
    display,
    driver,
    output: '',
    session: null,
    pid: null,
    exited: false,
    _ownHome: ownHome,
    _ownInstall: ownInstall,
  };
  driver.stdout.on('data', (d) => { kivo.output += d; });
  driver.stderr.on('data', (d) => { kivo.output += d; });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, { timeoutMs: 10000, what: 'WebKitWebDriver' });
    const { res, json } = await answerWithin('WebKitWebDriver to start Kivo', 60000, async (signal) => {
      const res = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({
          capabilities: {
            alwaysMatch: {
              'webkitgtk:browserOptions': { binary: install.binary, args: ['--automation', ...args] },
            },
          },
        }),
        signal,
      });
      return { res, json: await res.json() };
    });
    if (!res.ok) throw new Error(`new session: ${JSON.stringify(json)}`);
    kivo.session = new Session(base, json.value.sessionId);
    const comm = path.basename(install.binary).slice(0, 15);
    kivo.pid = await waitFor(() => childPids(driver.pid).find((p) => processName(p) === comm), {
      timeoutMs: 5000,
      what: 'the kivo process',
    });
    kivo.allPids = new Set([kivo.pid]);
  } catch (e) {
    await stopKivo(kivo);
    throw new Error(`${e.message}\n--- output:\n${kivo.output}`);
  }
  return Object.assign(kivo, { stop: () => stopKivo(kivo) }, kivoHelpers(kivo));
}

async function stopKivo(kivo) {
  if (kivo.stopped) return;
  kivo.stopped = true;
  // Processes started under the session: kivo and the engines it started.
  const pids = new Set(kivo.allPids ?? []);
  if (kivo.pid) for (const p of childPids(kivo.pid)) pids.add(p);
  if (kivo.session && kivo.pid && pidAlive(kivo.pid)) {
    await kivo.session.delete().catch(() => {});
  }
  for (const p of pids) if (pidAlive(p)) for (const c of childPids(p)) pids.add(c);
  for (const p of pids) killPid(p);
  if (kivo.clipboardOwner) {
    killPid(kivo.clipboardOwner.pid);
    live.delete(kivo.clipboardOwner.pid);
  }
  if (kivo.driver?.pid) {
    killPid(kivo.driver.pid);
    live.delete(kivo.driver.pid);
  }
  kivo.display?.stop();
  // A killed Kivo holds its single-instance socket until it has ended: a start in the same home that
  // came before would hand over to it and wait for an answer that never comes.
  await waitFor(() => [...pids].every((p) => !pidAlive(p)), { timeoutMs: 10000, what: 'the killed processes to end' }).catch(() => {});
  // The engine port must be free for the next test.
  await waitFor(async () => !(await portOpen(ENGINE_PORT)), { timeoutMs: 10000, what: 'port 8384 to close' }).catch(() => {});
  if (kivo._ownInstall) kivo.install.dispose();
  if (kivo._ownHome) kivo.home.dispose();
}
