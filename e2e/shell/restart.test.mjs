// Restarting the application: the old process ends without the exit sequence and a new one starts
// with the same arguments.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { makeHome, pidAlive, startKivo, waitFor } from '../lib/kivo.mjs';

// Kivo processes whose environment has this HOME.
function kivoPidsOf(home) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== 'kivo') continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home}`) && pidAlive(Number(entry))) out.push(Number(entry));
    } catch { /* ended */ }
  }
  return out;
}

const cmdline = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);

test('a data folder change restarts Kivo with the same arguments', async () => {
  const home = makeHome();
  const kivo = await startKivo({ home, args: ['--minimized'] });
  let restarted = [];
  try {
    await kivo.waitEnginePage();
    const before = cmdline(kivo.pid);
    const dir = path.join(home.root, 'elsewhere');
    await kivo.sendCommands(`kivo-setdatadir:${encodeURIComponent(dir)}`).catch(() => {});
    await kivo.waitExit({ timeoutMs: 10000 });
    restarted = await waitFor(() => {
      const pids = kivoPidsOf(home.env.HOME).filter((p) => p !== kivo.pid);
      return pids.length ? pids : null;
    }, { timeoutMs: 10000, what: 'the new instance' });
    assert.equal(restarted.length, 1);
    assert.deepEqual(cmdline(restarted[0]).slice(1), before.slice(1));
    // The new instance logs into the new data folder.
    await waitFor(() => kivo.logText(dir).includes('[startup] engine process spawned'), { timeoutMs: 15000, what: 'the new log' });
  } finally {
    for (const p of restarted) try { process.kill(p, 'SIGKILL'); } catch { /* gone */ }
    await kivo.stop();
    home.dispose();
  }
});
