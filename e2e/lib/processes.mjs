// The test's own view of processes: whether one runs, its children, killing a tree, and the helpers
// that are killed by PID when the test process ends.
import { readdirSync, readFileSync } from 'node:fs';
import { waitFor } from './wait.mjs';

export function pidAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie has ended, though its entry remains until its parent reaps it.
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/** The running Kivo processes whose environment has the HOME of `home` (makeHome()), other than `except`. */
export function kivoPidsOf(home, except) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === except) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== 'kivo') continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home.env.HOME}`) && pidAlive(Number(entry))) out.push(Number(entry));
    } catch { /* ended */ }
  }
  return out;
}

// Kills the processes and everything below them and waits until they have ended, so that none still
// writes into a folder the test removes next. Each is stopped before its children are read, so that
// none starts another meanwhile (a program just restarted is still starting its web and engine
// processes).
export async function killTree(pids) {
  const all = new Set();
  for (let found = [...pids]; found.length > 0;) {
    for (const p of found) {
      all.add(p);
      try { process.kill(p, 'SIGSTOP'); } catch { /* gone */ }
    }
    found = [...all].flatMap((p) => childPids(p)).filter((c) => !all.has(c));
  }
  for (const p of all) try { process.kill(p, 'SIGKILL'); } catch { /* gone */ }
  await waitFor(() => [...all].every((p) => !pidAlive(p)), { timeoutMs: 10000, what: 'the killed processes to end' });
}

/** The PIDs of the direct children of `pid`. */
export function childPids(pid) {
  const out = [];
  let tasks = [];
  try { tasks = readdirSync(`/proc/${pid}/task`); } catch { return out; }
  for (const t of tasks) {
    try {
      for (const c of readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim().split(/\s+/)) {
        if (c) out.push(Number(c));
      }
    } catch { /* task ended */ }
  }
  return out;
}

export function processName(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; }
}

export function killPid(pid, signal = 'SIGKILL') {
  try { process.kill(pid, signal); } catch { /* gone */ }
}

// Helpers still running when the test process ends are killed by PID.
export const live = new Set();
process.on('exit', () => {
  for (const pid of live) killPid(pid);
});

