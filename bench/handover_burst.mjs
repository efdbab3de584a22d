// Measures a burst of hand-overs: N second starts, each with a .torrent file of its own, all started at
// once while Kivo runs with the real engine. It reports how long the second starts took to be
// answered (each answer comes once its add is on the disk), when the last torrent was in the engine,
// and how many were lost. With --kill, the engine is stopped (SIGSTOP) before the burst and Kivo is
// SIGKILLed once every second start has its answer; the torrents must then all be in the engine after
// the next start.
//
// Run from the repository root after the test build (build-test/, or KIVO_BUILD) and `npm ci` in e2e/:
//   node bench/handover_burst.mjs [--count 500] [--kill]
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
if (process.env.KIVO_ISOLATED !== '1') {
  const r = spawnSync(path.join(root, 'scripts/isolated.sh'), [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}
process.env.KIVO_BUILD ??= path.join(root, 'build-test');
const { startKivo, makeHome, waitFor } = await import(path.join(root, 'e2e/lib/kivo.mjs'));
const { makeTorrent } = await import(path.join(root, 'e2e/lib/engine.mjs'));

const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? Number(args[args.indexOf(name) + 1]) || fallback : fallback);
const COUNT = option('--count', 500);
const KILL = args.includes('--kill');

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const at = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

function secondStart(kivo, file, began) {
  const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
  delete env.WAYLAND_DISPLAY;
  return new Promise((resolve) => {
    const child = spawn(kivo.install.binary, [file], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let output = '';
    child.stderr.on('data', (d) => { output += d; });
    child.on('close', (code) => resolve({ code, output, ms: Date.now() - began }));
  });
}

const home = makeHome();
const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-bench-burst-'));
let kivo = await startKivo({ home });
try {
  await kivo.waitEnginePage({ timeoutMs: 120000 });
  const files = Array.from({ length: COUNT }, (_, i) => makeTorrent(scratch, `burst-${i}.bin`, { size: 1024 + i }));
  if (KILL) process.kill(kivo.enginePids()[0], 'SIGSTOP');
  const began = Date.now();
  const answers = await Promise.all(files.map((f) => secondStart(kivo, f.torrent, began)));
  const answered = Date.now() - began;
  const taken = files.filter((_, i) => answers[i].code === 0);
  const refused = answers.filter((a) => a.code !== 0);
  if (KILL) {
    process.kill(kivo.pid, 'SIGKILL');
    await kivo.waitExit({ timeoutMs: 20000 });
    await kivo.stop();
    kivo = await startKivo({ home });
    await kivo.waitEnginePage({ timeoutMs: 120000 });
  }
  const names = async () => new Set((await home.engineApi('torrents/info').catch(() => [])).map((t) => t.name));
  let inEngine = new Set();
  try {
    await waitFor(async () => {
      inEngine = await names();
      return taken.every((f) => inEngine.has(f.name));
    }, { timeoutMs: 600000, intervalMs: 500, what: 'every taken torrent in the engine' });
  } catch { /* counted below */ }
  const all = Date.now() - began;
  const lost = taken.filter((f) => !inEngine.has(f.name)).length;
  console.log(`a burst of ${COUNT} hand-overs${KILL ? ', the engine stopped and Kivo killed after the answers' : ''}:`);
  console.log(`  answered       ${taken.length} taken, ${refused.length} refused${refused.length ? ` (${refused[0].output.trim()})` : ''}`);
  const ms = answers.map((a) => a.ms);
  console.log(`  answer at      median ${at(ms, 0.5)}  p90 ${at(ms, 0.9)}  last ${answered} ms after the burst began`);
  console.log(`  in the engine  ${inEngine.size} of ${taken.length}, the last ${all} ms after the burst began${KILL ? ' (with the restart)' : ''}`);
  console.log(`  lost           ${lost}`);
  process.exitCode = lost === 0 ? 0 : 1;
} finally {
  await kivo.stop();
  home.dispose();
  rmSync(scratch, { recursive: true, force: true });
}
