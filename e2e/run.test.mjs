// The suite's runner on small files of its own (fixtures/runner/): files side by side, each with the
// engine port and /tmp to itself, their output whole, failures and hung files counted as failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { pidAlive } from './lib/kivo.mjs';
import { waitFor } from './lib/wait.mjs';

const here = import.meta.dirname;
const fixture = (name) => path.join(here, 'fixtures/runner', name);

// Runs run.mjs on `files`; resolves to { code, output }. `meeting` is a folder all files can reach:
// /dev/shm, since every file has a /tmp of its own.
function runRunner(files, env = {}) {
  const meeting = mkdtempSync('/dev/shm/kivo-runner-');
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(here, 'run.mjs'), ...files], {
      env: { ...process.env, KIVO_RUNNER_MEETING: meeting, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    child.once('close', (code) => resolve({ code, output, meeting }));
  });
}

// The block of output run.mjs printed for a file: from its header to the next one.
function block(output, name) {
  const start = output.indexOf(`=== ${name}: `);
  assert.notEqual(start, -1, `no block for ${name}:\n${output}`);
  const end = output.indexOf('\n=== ', start + 1);
  return output.slice(start, end === -1 ? undefined : end);
}

// Without namespaces the runner runs one file at a time, and the two would wait for each other.
const noNamespaces = process.env.KIVO_NO_ISOLATION === '1' || spawnSync('unshare', ['--net', '--mount', 'true']).status !== 0;

test('two files run at once, each with port 8384 and /tmp to itself, and their output stays whole', { skip: noNamespaces && 'no namespaces here' }, async () => {
  const run = await runRunner([fixture('side_a.mjs'), fixture('side_b.mjs')], { KIVO_E2E_JOBS: '2' });
  try {
    assert.equal(run.code, 0, run.output);
    for (const me of ['side_a', 'side_b']) {
      const text = block(run.output, `fixtures/runner/${me}.mjs`);
      assert.match(text, /: passed in /);
      // The two printed their lines turn by turn; each file's lines still come together.
      assert.match(text, new RegExp(`${me} line 1\\n${me} line 2\\n${me} line 3\\n`));
    }
    assert.match(run.output, /^e2e: 2 passed, 0 failed$/m);
  } finally {
    rmSync(run.meeting, { recursive: true, force: true });
  }
});

test('a failing test fails the run, and the summary names its file and counts both tests', async () => {
  const run = await runRunner([fixture('failing.mjs')]);
  try {
    assert.equal(run.code, 1, run.output);
    const text = block(run.output, 'fixtures/runner/failing.mjs');
    assert.match(text, /: FAILED \(exit 1\) in /);
    assert.match(text, /✖ this one fails/);
    assert.match(text, /2 !== 3/);
    assert.match(run.output, /^failed files: fixtures\/runner\/failing\.mjs$/m);
    assert.match(run.output, /^e2e: 1 passed, 1 failed$/m);
  } finally {
    rmSync(run.meeting, { recursive: true, force: true });
  }
});

test('a file that does not end is ended with what it started after its time limit, and fails', async () => {
  // Long enough for the file to start its child under a loaded machine.
  const run = await runRunner([fixture('hanging.mjs')], { KIVO_E2E_FILE_TIMEOUT: '10' });
  try {
    assert.equal(run.code, 1, run.output);
    const text = block(run.output, 'fixtures/runner/hanging.mjs');
    assert.match(text, /: FAILED \(ended after 10 s\) in /);
    assert.match(text, /started a child/);
    const pid = Number(readFileSync(path.join(run.meeting, 'hanging.pid'), 'utf8'));
    await waitFor(() => !pidAlive(pid), { timeoutMs: 5000, what: 'the file\'s child to end too' });
  } finally {
    rmSync(run.meeting, { recursive: true, force: true });
  }
});
