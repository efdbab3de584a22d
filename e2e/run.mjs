#!/usr/bin/env node
// Runs the end-to-end test files side by side, each under scripts/isolated.sh in a network and /tmp
// namespace of its own, so that every file's engines can listen on the fixed port 8384. A file's tests
// run one at a time in their own order. A file's output is kept and printed whole when the file ends;
// a summary follows, and the exit code is non-zero when any file failed.
//   node run.mjs [file or folder ...]   (default: every *.test.mjs here)
//   KIVO_E2E_JOBS=N        files at once (default: twice the processors; they mostly wait)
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

const started = Date.now();
console.log(`e2e: ${files.length} files, ${jobs} at a time${isolation ? '' : ' (no namespaces here)'}`);
const results = [];
let next = 0;
await Promise.all(Array.from({ length: Math.min(jobs, files.length) }, async () => {
  while (next < files.length) {
    const i = next++;
    results.push(await runFile(files[i], i));
  }
}));
rmSync(scratch, { recursive: true, force: true });

const failedFiles = results.filter((r) => !r.ok);
const sum = (k) => results.reduce((n, r) => n + r[k], 0);
console.log(`\n=== e2e summary (${((Date.now() - started) / 1000).toFixed(1)} s, ${jobs} at a time)`);
for (const r of [...results].sort((a, b) => b.seconds - a.seconds)) {
  console.log(`${r.ok ? 'ok    ' : 'FAILED'} ${r.seconds.toFixed(1).padStart(6)} s  ${r.name}${r.note ? `  (${r.note})` : ''}`);
}
if (failedFiles.length) console.log(`failed files: ${failedFiles.map((r) => r.name).join(' ')}`);
console.log(`e2e: ${sum('passed')} passed, ${sum('failed')} failed`);
process.exit(failedFiles.length ? 1 : 0);
