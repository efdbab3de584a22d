// Measures what a large .torrent costs in the real Kivo window (WebKitGTK) with the real engine:
//   - handed over by a second start (50 MB): how soon the second start is answered, the page's longest
//     main-thread task until the torrent is in the engine, and when it got there;
//   - chosen in the add dialog: a 50 MB single-file torrent (its size all piece hashes), one with as
//     many files as the dialog lists, and one with 300,000 files: the longest task until its entry shows.
// The longest task is the longest gap between the ticks of a zero-delay timer in the page.
//
// Run from the repository root after the test build (build-test/, or KIVO_BUILD; it needs
// KIVO_TEST_HOOKS=ON) and `npm ci` in e2e/:
//   node bench/large_torrent.mjs [--runs 3]
// It runs itself in a network namespace of its own (scripts/isolated.sh), since the engine's port is fixed.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
if (process.env.KIVO_ISOLATED !== '1') {
  const r = spawnSync(path.join(root, 'scripts/isolated.sh'), [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}
process.env.KIVO_BUILD ??= path.join(root, 'build-test');
const { startKivo, waitFor } = await import(path.join(root, 'e2e/lib/kivo.mjs'));
const { bencode } = await import(path.join(root, 'e2e/lib/bencode.mjs'));

const args = process.argv.slice(2);
const RUNS = Number(args[args.indexOf('--runs') + 1] || 3) || 3;
const MB = 1 << 20;
// The add dialog's limit (FILE_LIST_LIMIT in webui/src/parsing/torrent_file.ts).
const LISTED = 10000;

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-bench-large-'));
const write = (name, bytes) => {
  const file = path.join(scratch, name);
  writeFileSync(file, bytes);
  return file;
};
// The e2e sample with 50 MB of an unknown root key: the engine takes it, with the sample's hash.
const sample = readFileSync(path.join(root, 'e2e/fixtures/sample-album.torrent'));
const handed = write('handed.torrent', Buffer.concat([sample.subarray(0, -1), bencode('zpad'), bencode(Buffer.alloc(50 * MB, 0x41)), Buffer.from('e')]));
const many = (n) => bencode({ info: { name: `files-${n}`, 'piece length': 16384, pieces: randomBytes(20),
  files: Array.from({ length: n }, (_, i) => ({ length: 1000 + i, path: ['folder', `file-${i}.bin`] })) } });
const chosen = [
  ['50 MB, one file', write('pieces.torrent', bencode({ info: { name: 'pieces.bin', length: 2.5 * MB * 16384, 'piece length': 16384, pieces: randomBytes(50 * MB) } }))],
  [`${LISTED} files`, write('listed.torrent', many(LISTED))],
  ['300,000 files', write('many.torrent', many(300000))],
];

const HEARTBEAT = `window.__benchGap = 0;
let last = performance.now();
const tick = () => {
  const now = performance.now();
  window.__benchGap = Math.max(window.__benchGap, now - last);
  last = now;
  setTimeout(tick, 0);
};
if (!window.__benchTicking) { window.__benchTicking = true; setTimeout(tick, 0); }
return true;`;
const RESET = 'window.__benchGap = 0; return true;';
const GAP = 'return Math.round(window.__benchGap);';

async function engineHas(kivo, hash) {
  try {
    return (await kivo.home.engineApi('torrents/info')).some((t) => t.hash === hash);
  } catch {
    return false;
  }
}

async function handOver() {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage({ timeoutMs: 120000 });
    await kivo.session.execute(HEARTBEAT);
    const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
    delete env.WAYLAND_DISPLAY;
    const t0 = Date.now();
    const child = spawn(kivo.install.binary, [handed], { env, stdio: 'ignore' });
    const code = await new Promise((resolve) => child.once('exit', resolve));
    const answered = Date.now() - t0;
    await waitFor(() => engineHas(kivo, '93d111e85975c296deca27cdef6c1c55f7ab7da4'), { timeoutMs: 300000, intervalMs: 100, what: 'the torrent in the engine' });
    return { code, answered, engine: Date.now() - t0, longest: await kivo.session.execute(GAP) };
  } finally {
    await kivo.stop();
  }
}

async function choose(kivo, file) {
  const s = kivo.session;
  await s.execute('document.querySelector("[data-tool=add]").click(); return true;');
  await waitFor(() => s.execute('return !!document.querySelector("[data-add-dialog] [data-file-chooser]")'), { what: 'the add dialog' });
  const el = await s.cmd('POST', '/element', { using: 'css selector', value: '[data-add-dialog] [data-file-chooser]' });
  await s.execute(RESET);
  const t0 = Date.now();
  await s.cmd('POST', `/element/${Object.values(el)[0]}/value`, { text: file });
  await waitFor(() => s.execute('return !!document.querySelector("[data-add-entry]")'), { timeoutMs: 300000, intervalMs: 100, what: 'the entry' });
  const shown = Date.now() - t0;
  const listed = await s.execute('return document.querySelectorAll("[data-add-entry] [data-file-path]").length');
  const longest = await s.execute(GAP);
  await s.execute('document.querySelector("[data-add-dialog] [data-dialog-cancel]").click(); return true;');
  await waitFor(() => s.execute('return !document.querySelector("[data-add-dialog]")'), { what: 'the dialog closed' });
  return { shown, listed, longest };
}

async function addDialog() {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage({ timeoutMs: 120000 });
    await kivo.session.setScriptTimeout(300000);
    await kivo.session.execute(HEARTBEAT);
    const out = {};
    for (const [label, file] of chosen) out[label] = await choose(kivo, file);
    return out;
  } finally {
    await kivo.stop();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const handovers = [];
  const dialogs = [];
  for (let i = 0; i < RUNS; i++) {
    handovers.push(await handOver());
    dialogs.push(await addDialog());
  }
  console.log(`hand-over of a 50 MB .torrent (${RUNS} runs, median; ms):`);
  console.log(`  second start answered  ${median(handovers.map((r) => r.answered))}  (exit codes ${handovers.map((r) => r.code).join(' ')})`);
  console.log(`  longest page task      ${median(handovers.map((r) => r.longest))}  (max ${Math.max(...handovers.map((r) => r.longest))})`);
  console.log(`  in the engine after    ${median(handovers.map((r) => r.engine))}`);
  console.log(`chosen in the add dialog (${RUNS} runs, median; ms):`);
  for (const [label] of chosen) {
    const rs = dialogs.map((d) => d[label]);
    console.log(`  ${label.padEnd(16)} entry after ${String(median(rs.map((r) => r.shown))).padStart(6)}  longest page task ${String(median(rs.map((r) => r.longest))).padStart(5)} (max ${Math.max(...rs.map((r) => r.longest))})  files listed ${rs[0].listed}`);
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
