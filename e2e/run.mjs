#!/usr/bin/env node
// Runs the end-to-end test files side by side, each under scripts/isolated.sh in a network and /tmp
// namespace of its own, so that every file's engines can listen on the fixed port 8384. A file's tests
// run one at a time in their own order. A file's output is kept and printed whole when the file ends;
// a summary follows, and the exit code is non-zero when any file failed.
//   node run.mjs [file or folder ...]   (default: every *.test.mjs here)
//   KIVO_E2E_JOBS=N        files at once at most (default: twice the processors; they mostly wait);
//                          beyond two, a file starts only while the processors have room
//   KIVO_E2E_FILE_TIMEOUT  seconds a file may run before it is ended as failed (default 1200)
// Where no namespace can be made, the files run one at a time under the shared port lock.
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import path from 'node:path';

const here = import.meta.dirname;
const isolated = path.resolve(here, '../scripts/isolated.sh');
const PORT_LOCK = '/tmp/kivo-engine-8384.lock';

function testFiles(targets) {
  const out = [];
  const walk = (p) => {
    if (statSync(p).isDirectory()) {
      for (const e of readdirSync(p).sort()) if (e !== 'node_modules') walk(path.join(p, e));
    } else if (p.endsWith('.test.mjs')) {
      out.push(p);
    }
  };
  for (const t of targets) {
    const p = path.resolve(t);
    if (statSync(p).isFile()) out.push(p);
    else walk(p);
  }
  return [...new Set(out)];
}

function canIsolate() {
  if (process.env.KIVO_NO_ISOLATION === '1') return false;
  return spawnSync('unshare', ['--net', '--mount', 'true']).status === 0
    && spawnSync('sh', ['-c', 'command -v ip'], { stdio: 'ignore' }).status === 0;
}

function positive(name, fallback) {
  const v = Number(process.env[name]);
  return Number.isInteger(v) && v > 0 ? v : fallback;
}

const files = testFiles(process.argv.length > 2 ? process.argv.slice(2) : [here]);
if (files.length === 0) {
  console.error('no test files');
  process.exit(1);
}
const isolation = canIsolate();
const jobs = isolation ? positive('KIVO_E2E_JOBS', 2 * availableParallelism()) : 1;
const fileTimeoutMs = positive('KIVO_E2E_FILE_TIMEOUT', 1200) * 1000;
const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-run-'));
const env = { ...process.env };
// Each file gets its own namespace, also when this runner already runs in one, and a runner of its
// own, also when this one was started from a test (node --test would skip the files then).
delete env.KIVO_ISOLATED;
delete env.NODE_TEST_CONTEXT;
if (!isolation) env.KIVO_NO_ISOLATION = '1';

const running = new Set();

function runFile(file, index) {
  const name = path.relative(here, file);
  const logFile = path.join(scratch, `${index}.log`);
  const fd = openSync(logFile, 'w');
  const node = [process.execPath, '--test', '--test-concurrency=1', '--test-reporter=spec', file];
  const command = isolation ? [isolated, ...node] : ['flock', PORT_LOCK, ...node];
  const started = Date.now();
  // A process group of its own, so that a timeout or an interrupt ends everything the file started.
  const child = spawn(command[0], command.slice(1), { cwd: here, env, stdio: ['ignore', fd, fd], detached: true });
  closeSync(fd);
  running.add(child);
  return new Promise((resolve) => {
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* ended */ }
    }, fileTimeoutMs);
    child.once('close', (code, signal) => {
      clearTimeout(timer);
      running.delete(child);
      const output = readFileSync(logFile, 'utf8');
      const count = (word) => Number(new RegExp(`^ℹ ${word} (\\d+)$`, 'm').exec(output)?.[1] ?? 0);
      const result = {
        name,
        ok: code === 0 && !timedOut,
        seconds: (Date.now() - started) / 1000,
        passed: count('pass'),
        failed: count('fail'),
        note: timedOut ? `ended after ${fileTimeoutMs / 1000} s` : code === 0 ? '' : `exit ${code ?? signal}`,
      };
      const verdict = result.ok ? 'passed' : `FAILED (${result.note})`;
      process.stdout.write(`\n=== ${name}: ${verdict} in ${result.seconds.toFixed(1)} s\n${output}`);
      resolve(result);
    });
  });
}

for (const sig of ['SIGINT', 'SIGTERM']) {
  process.once(sig, () => {
    for (const child of running) try { process.kill(-child.pid, 'SIGKILL'); } catch { /* ended */ }
    rmSync(scratch, { recursive: true, force: true });
    process.exit(1);
  });
}

// The processors this runner may use (its affinity), as numbers, or null for all.
function allowedCpus() {
  try {
    const list = /^Cpus_allowed_list:\s*(\S+)/m.exec(readFileSync('/proc/self/status', 'utf8'))?.[1];
    if (!list) return null;
    const cpus = new Set();
    for (const range of list.split(',')) {
      const [a, b = a] = range.split('-').map(Number);
      for (let c = a; c <= b; c++) cpus.add(c);
    }
    return cpus;
  } catch {
    return null;
  }
}
const cpus = allowedCpus();

// The busy and idle time so far of the processors this runner may use (waiting on the disk counts
// as busy), or null.
function cpuTimes() {
  try {
    let idle = 0;
    let total = 0;
    for (const line of readFileSync('/proc/stat', 'utf8').split('\n')) {
      const m = /^cpu(\d+)\s+(.*)$/.exec(line);
      if (!m || (cpus && !cpus.has(Number(m[1])))) continue;
      const fields = m[2].trim().split(/\s+/).slice(0, 8).map(Number);
      idle += fields[3];
      total += fields.reduce((a, b) => a + b, 0);
    }
    return total > 0 ? { idle, total } : null;
  } catch {
    return null;
  }
}

// Whether the processors had room in the last moment: a file started while they are all busy only
// slows the others down, until their waits run out.
async function processorsHaveRoom() {
  const before = cpuTimes();
  await sleep(ROOM_SAMPLE_MS);
  const after = cpuTimes();
  if (!before || !after || after.total <= before.total) return true;
  return (after.idle - before.idle) / (after.total - before.total) >= ROOM_IDLE_SHARE;
}

const MIN_JOBS = 2;
const ROOM_SAMPLE_MS = 2000;
const ROOM_IDLE_SHARE = 0.25;
const RAMP_MS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const started = Date.now();
console.log(`e2e: ${files.length} files, up to ${jobs} at a time while the processors have room${isolation ? '' : ' (no namespaces here)'}`);
const results = [];
const inFlight = new Set();
let most = 0;
for (let i = 0; i < files.length;) {
  if (inFlight.size >= jobs) {
    await Promise.race(inFlight);
    continue;
  }
  if (inFlight.size >= MIN_JOBS && !(await processorsHaveRoom())) continue;
  const run = runFile(files[i], i++).then((r) => {
    results.push(r);
    inFlight.delete(run);
  });
  inFlight.add(run);
  most = Math.max(most, inFlight.size);
  // A file just started takes a few seconds to load its browser or window: the room is measured after.
  if (inFlight.size > MIN_JOBS) await sleep(RAMP_MS);
}
await Promise.all(inFlight);
rmSync(scratch, { recursive: true, force: true });

const failedFiles = results.filter((r) => !r.ok);
const sum = (k) => results.reduce((n, r) => n + r[k], 0);
console.log(`\n=== e2e summary (${((Date.now() - started) / 1000).toFixed(1)} s, at most ${most} at a time)`);
for (const r of [...results].sort((a, b) => b.seconds - a.seconds)) {
  console.log(`${r.ok ? 'ok    ' : 'FAILED'} ${r.seconds.toFixed(1).padStart(6)} s  ${r.name}${r.note ? `  (${r.note})` : ''}`);
}
if (failedFiles.length) console.log(`failed files: ${failedFiles.map((r) => r.name).join(' ')}`);
console.log(`e2e: ${sum('passed')} passed, ${sum('failed')} failed`);
process.exit(failedFiles.length ? 1 : 0);
