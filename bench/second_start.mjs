// Measures a second start of Kivo, as a click on a magnet link in a browser makes one: the time from
// exec to exit of `kivo magnet:…` while Kivo runs, its CPU time and its peak memory.
//
// Run from the repository root after the test build (build-test/, or KIVO_BUILD) and `npm ci` in e2e/:
//   node bench/second_start.mjs [--runs 30]
// The running Kivo shows a stand-in engine's page (the measure is the second start's own); it runs in
// a network namespace of its own (scripts/isolated.sh), since the engine's port is fixed.
import { spawnSync } from 'node:child_process';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
if (process.env.KIVO_ISOLATED !== '1') {
  const r = spawnSync(path.join(root, 'scripts/isolated.sh'), [process.execPath, ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}
process.env.KIVO_BUILD ??= path.join(root, 'build-test');
const { startKivo, makeInstall, stubEngine } = await import(path.join(root, 'e2e/lib/kivo.mjs'));

const args = process.argv.slice(2);
const RUNS = Number(args[args.indexOf('--runs') + 1] || 30) || 30;

// Runs one program and reports its wall time from exec to exit, CPU time and peak memory.
const MEASURE = path.join(import.meta.dirname, 'measure_run.py');

function secondStart(kivo, i) {
  const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
  delete env.WAYLAND_DISPLAY;
  const link = `magnet:?xt=urn:btih:${(i + 1).toString(16).padStart(40, '0')}&dn=bench-${i}`;
  const r = spawnSync('/usr/bin/python3', [MEASURE, kivo.install.binary, link], { env, encoding: 'utf8' });
  const out = JSON.parse(r.stdout);
  if (out.code !== 0) throw new Error(`second start: exit ${out.code}: ${r.stderr}`);
  return out;
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const at = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

const install = makeInstall({ engine: 'script', engineScript: stubEngine({ endOnShutdown: true }) });
const kivo = await startKivo({ install });
try {
  await kivo.waitEnginePage({ timeoutMs: 120000 });
  // The first start after a build reads the executable from disk; it is not counted.
  secondStart(kivo, RUNS);
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(secondStart(kivo, i));
  const row = (label, xs, unit) =>
    console.log(`  ${label.padEnd(12)} median ${String(Math.round(at(xs, 0.5))).padStart(5)}  p90 ${String(Math.round(at(xs, 0.9))).padStart(5)}  min ${String(Math.round(at(xs, 0))).padStart(5)}  ${unit}`);
  console.log(`second start with a magnet link while Kivo runs (${RUNS} runs):`);
  row('exec to exit', runs.map((r) => r.wall), 'ms');
  row('CPU', runs.map((r) => r.cpu), 'ms');
  row('peak memory', runs.map((r) => r.kib / 1024), 'MiB');
} finally {
  await kivo.stop();
  install.dispose();
}
