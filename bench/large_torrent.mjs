// Measures what a large .torrent costs in the real Kivo window (WebKitGTK) with the real engine:
//   - handed over by a second start (50 MB) once the page is done with its own start: how soon the
//     second start is answered, the page's longest main-thread task until the torrent is in the
//     engine, and when it got there; meanwhile, how long the window takes at most to answer a script,
//     and when a small .torrent handed over right after the large one is in the engine;
//   - kept by the last run (a kept-adds file of about 250 MB: three records of 60 MB files): how soon
//     the engine's page is up, how long the window takes at most to answer a script until the page
//     has all of them, and when it has;
//   - chosen in the add dialog: a 50 MB single-file torrent (its size all piece hashes), one with as
//     many files as the dialog lists, and one with 300,000 files: the longest task until its entry shows.
// The longest task is the longest gap between the ticks of a zero-delay timer in the page.
//
// Run from the repository root after the test build (build-test/, or KIVO_BUILD; it needs
// KIVO_TEST_HOOKS=ON) and `npm ci` in e2e/:
//   node bench/large_torrent.mjs [--runs 3] [--busy 8] [--cases handover,kept,dialog]
// `--busy N` keeps N processes busy beside it, as on a loaded machine; `--cases` picks what is measured.
// It runs itself in a network namespace of its own (scripts/isolated.sh), since the engine's port is fixed.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
if (process.env.KIVO_ISOLATED !== '1') {
  const r = spawnSync(path.join(root, 'scripts/isolated.sh'), [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}
process.env.KIVO_BUILD ??= path.join(root, 'build-test');
const { makeHome, startKivo, waitFor } = await import(path.join(root, 'e2e/lib/kivo.mjs'));
const { bencode } = await import(path.join(root, 'e2e/lib/bencode.mjs'));
const { makeTorrent } = await import(path.join(root, 'e2e/lib/engine.mjs'));

const args = process.argv.slice(2);
const RUNS = Number(args[args.indexOf('--runs') + 1] || 3) || 3;
const CASES = (args.includes('--cases') ? args[args.indexOf('--cases') + 1] : 'handover,kept,dialog').split(',');
const BUSY = args.includes('--busy') ? Number(args[args.indexOf('--busy') + 1]) || 0 : 0;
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

// Waits until the page is done with its own start (its first sync, the list drawn): a second without
// a task over 50 ms, or 20 s. Its longest task is then counted afresh.
async function settled(kivo) {
  const end = Date.now() + 20000;
  do {
    await kivo.session.execute(RESET);
    await new Promise((r) => setTimeout(r, 1000));
  } while ((await kivo.session.execute(GAP)) > 50 && Date.now() < end);
  await kivo.session.execute(RESET);
}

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
    await settled(kivo);
    const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
    delete env.WAYLAND_DISPLAY;
    const small = makeTorrent(scratch, `small-${Date.now()}.bin`);
    const start = (file) => new Promise((resolve) => spawn(kivo.install.binary, [file], { env, stdio: 'ignore' }).once('exit', resolve));
    const t0 = Date.now();
    const code = await start(handed);
    const answered = Date.now() - t0;
    // The window answers a script while the large file goes to the page: the longest wait of one.
    let window_answer = 0;
    let done = false;
    const probing = (async () => {
      while (!done) {
        const p0 = Date.now();
        await kivo.session.execute('return 1');
        window_answer = Math.max(window_answer, Date.now() - p0);
        await new Promise((r) => setTimeout(r, 100));
      }
    })();
    const s0 = Date.now();
    await start(small.torrent);
    await waitFor(async () => (await kivo.home.engineApi('torrents/info').catch(() => [])).some((t) => t.name === small.name),
      { timeoutMs: 300000, intervalMs: 100, what: 'the small torrent in the engine' });
    const smallIn = Date.now() - s0;
    await waitFor(() => engineHas(kivo, '93d111e85975c296deca27cdef6c1c55f7ab7da4'), { timeoutMs: 300000, intervalMs: 100, what: 'the torrent in the engine' });
    const engine = Date.now() - t0;
    done = true;
    await probing;
    return { code, answered, engine, longest: await kivo.session.execute(GAP), window: window_answer, small: smallIn };
  } finally {
    await kivo.stop();
  }
}

// The longest wait for the window to answer a script, asked every 100 ms until `done()` is true.
async function longestAnswer(kivo, done, timeoutMs = 600000) {
  let longest = 0;
  const end = Date.now() + timeoutMs;
  while (!(await done()) && Date.now() < end) {
    const p0 = Date.now();
    await kivo.session.execute('return 1');
    longest = Math.max(longest, Date.now() - p0);
    await new Promise((r) => setTimeout(r, 100));
  }
  return longest;
}

async function kept() {
  const home = makeHome();
  const keptFile = path.join(home.dataRoot, '.kivo-pending-adds.json');
  const torrent = Buffer.concat([sample.subarray(0, -1), bencode('zpad'), bencode(Buffer.alloc(60 * MB, 0x42)), Buffer.from('e')]);
  const record = (i) => ({ dataBase64: torrent.toString('base64'), kind: 'file', name: `kept-${i}.torrent` });
  mkdirSync(home.dataRoot, { recursive: true, mode: 0o700 });
  writeFileSync(keptFile, JSON.stringify([0, 1, 2].map(record)), { mode: 0o600 });
  const t0 = Date.now();
  const kivo = await startKivo({ home });
  try {
    await kivo.waitEnginePage({ timeoutMs: 300000 });
    const page = Date.now() - t0;
    // The start moves the file's records into its store of adds, one file each, and each goes once the
    // page has it (the engine takes one and the others count as added: it holds their torrent).
    const store = path.join(home.dataRoot, 'pending-adds');
    const kept = () => existsSync(keptFile) || (existsSync(store) && readdirSync(store).some((f) => !f.startsWith('.')));
    const window = await longestAnswer(kivo, () => !kept());
    return { page, window, taken: Date.now() - t0, size: Math.round((3 * torrent.length * 4) / 3 / MB) };
  } finally {
    await kivo.stop();
    home.dispose();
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

const busy = Array.from({ length: BUSY }, () => spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const handovers = [];
  const keeps = [];
  const dialogs = [];
  for (let i = 0; i < RUNS; i++) {
    if (CASES.includes('handover')) handovers.push(await handOver());
    if (CASES.includes('kept')) keeps.push(await kept());
    if (CASES.includes('dialog')) dialogs.push(await addDialog());
  }
  if (keeps.length > 0) {
    console.log(`kept-adds file of ${keeps[0].size} MB at start (${RUNS} runs, ${BUSY} busy processes beside, median; ms):`);
    console.log(`  engine page up after   ${median(keeps.map((r) => r.page))}`);
    console.log(`  window answered within ${median(keeps.map((r) => r.window))}  (max ${Math.max(...keeps.map((r) => r.window))})`);
    console.log(`  all in the page after  ${median(keeps.map((r) => r.taken))}`);
  }
  if (handovers.length > 0) {
    console.log(`hand-over of a 50 MB .torrent (${RUNS} runs, ${BUSY} busy processes beside, median; ms):`);
    console.log(`  second start answered  ${median(handovers.map((r) => r.answered))}  (exit codes ${handovers.map((r) => r.code).join(' ')})`);
    console.log(`  longest page task      ${median(handovers.map((r) => r.longest))}  (max ${Math.max(...handovers.map((r) => r.longest))})`);
    console.log(`  in the engine after    ${median(handovers.map((r) => r.engine))}`);
    console.log(`  window answered within ${median(handovers.map((r) => r.window))}  (max ${Math.max(...handovers.map((r) => r.window))})`);
    console.log(`  small one right after  ${median(handovers.map((r) => r.small))}  in the engine`);
  }
  if (dialogs.length > 0) {
    console.log(`chosen in the add dialog (${RUNS} runs, median; ms):`);
    for (const [label] of chosen) {
      const rs = dialogs.map((d) => d[label]);
      console.log(`  ${label.padEnd(16)} entry after ${String(median(rs.map((r) => r.shown))).padStart(6)}  longest page task ${String(median(rs.map((r) => r.longest))).padStart(5)} (max ${Math.max(...rs.map((r) => r.longest))})  files listed ${rs[0].listed}`);
    }
  }
} finally {
  for (const b of busy) b.kill('SIGKILL');
  rmSync(scratch, { recursive: true, force: true });
}
