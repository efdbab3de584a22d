// Restarting the application: the old process ends without the exit sequence and a new one starts
// with the same arguments.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { killTree, kivoPidsOf, makeHome, startKivo, waitFor } from '../lib/kivo.mjs';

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
      const pids = kivoPidsOf(home, kivo.pid);
      return pids.length ? pids : null;
    }, { timeoutMs: 10000, what: 'the new instance' });
    assert.equal(restarted.length, 1);
    assert.deepEqual(cmdline(restarted[0]).slice(1), before.slice(1));
    // The new instance logs into the new data folder.
    await waitFor(() => kivo.logText(dir).includes('[startup] engine process spawned'), { timeoutMs: 15000, what: 'the new log' });
  } finally {
    await killTree(restarted);
    await kivo.stop();
    home.dispose();
  }
});
