// A private D-Bus session bus of the test's own (a dbus-daemon with a minimal configuration and no
// activatable services) and a minimal StatusNotifierWatcher on it (fixtures/tray/watcher.py), as a
// desktop panel runs one.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { waitFor } from './wait.mjs';

const WATCHER_PY = path.resolve(import.meta.dirname, '../fixtures/tray/watcher.py');

function killPid(pid, signal = 'SIGTERM') {
  try { process.kill(pid, signal); } catch { /* gone */ }
}

/** Starts a dbus-daemon; resolves with { address, stop() }. */
export async function startSessionBus() {
  const dir = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-bus-'));
  const address = `unix:path=${path.join(dir, 'bus')}`;
  const config = path.join(dir, 'session.conf');
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>${address}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const daemon = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    daemon.stdout.once('data', resolve);
    daemon.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  return {
    address,
    stop() {
      killPid(daemon.pid);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/**
 * Starts the watcher on the bus at `address`; resolves once it owns its name, with helpers:
 * `registrations()` (the items that registered, in order), `click(label)` (chooses the menu entry of
 * the item that registered last), `stop()`.
 */
export async function startWatcher(address) {
  const child = spawn('/usr/bin/python3', [WATCHER_PY], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const events = [];
  let stderr = '';
  let pending = '';
  child.stdout.on('data', (d) => {
    pending += d;
    for (let i; (i = pending.indexOf('\n')) >= 0;) {
      events.push(JSON.parse(pending.slice(0, i)));
      pending = pending.slice(i + 1);
    }
  });
  child.stderr.on('data', (d) => { stderr += d; });
  let ended = false;
  child.once('exit', () => { ended = true; });
  const watcher = {
    events,
    registrations: () => events.filter((e) => e.registered).map((e) => e.sender),
    async click(label) {
      const from = events.length;
      child.stdin.write(`${JSON.stringify({ click: label })}\n`);
      const answer = await waitFor(() => events.slice(from).find((e) => e.clicked !== undefined || e.error),
        { what: `the watcher to choose "${label}"` });
      if (answer.error) throw new Error(answer.error);
    },
    stop() {
      child.stdin.end();
      killPid(child.pid);
    },
  };
  await waitFor(() => {
    if (ended) throw new Error(`the watcher ended: ${stderr}`);
    return events.some((e) => e.owned);
  }, { what: 'the watcher to own its name' });
  return watcher;
}

/**
 * Starts the accessibility bus on the session bus at `address`, as a desktop session does
 * (at-spi-bus-launcher, which starts the bus and its registry); resolves once the bus is there, with
 * `stop()`. Programs on the session bus then hand their accessible objects to it.
 */
export async function startAccessibilityBus(address) {
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  delete env.DISPLAY;
  const launcher = spawn('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately', '--a11y=1'], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  launcher.stderr.on('data', (d) => { stderr += d; });
  let ended = false;
  launcher.once('exit', () => { ended = true; });
  await waitFor(() => {
    if (ended) throw new Error(`at-spi-bus-launcher ended: ${stderr}`);
    try {
      const out = execFileSync('gdbus', ['call', '--address', address, '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
        '--method', 'org.a11y.Bus.GetAddress'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      return out.includes('unix:');
    } catch {
      return false;
    }
  }, { what: 'the accessibility bus' });
  return {
    stop() { killPid(launcher.pid); },
  };
}
