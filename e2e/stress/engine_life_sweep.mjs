#!/usr/bin/env node
// A stress run of the engine's and the page's life, run by hand (it takes about half an hour), not in CI:
//   scripts/isolated.sh node e2e/stress/engine_life_sweep.mjs [quit|page|engine ...] [--rounds N]
// (KIVO_BUILD names the build, as for the e2e files.) Three parts, all by default:
//   quit    20 second starts, each with a .torrent of its own, then SIGTERM 0, 300, 1000, 2500 and 4000 ms
//           after the burst began, N times each (10): every second start must either end with an error or
//           have its torrent in the engine at the next start. A second start that came after Kivo had ended
//           becomes Kivo itself; it is ended in the same way and counted with the others.
//   page    N SIGKILLs (10) of the window's page process: the time until a hand-over made right after each
//           reaches the engine (the page adds it only once it is back, signed in and showing the list).
//   engine  N SIGKILLs of the engine: the time until the window shows the failure page, whether the engine
//           is reaped, and the exit code of a hand-over made then.
// Prints one line per round and a summary per part; the exit code is 1 when a torrent was lost, a page
// did not come back or a hand-over was taken into nothing.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeTorrent } from '../lib/engine.mjs';
import { makeHome, pidAlive, sleep, startKivo, waitFor } from '../lib/kivo.mjs';

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const ROUNDS = roundsAt >= 0 ? Number(args[roundsAt + 1]) : 10;
const parts = args.filter((a, i) => !a.startsWith("--") && (roundsAt < 0 || i !== roundsAt + 1));
const wanted = (p) => parts.length === 0 || parts.includes(p);
const DELAYS = (process.env.KIVO_SWEEP_DELAYS ?? '0,300,1000,2500,4000').split(',').map(Number);
const BURST = 20;

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-sweep-'));
let failed = false;

function secondStart(kivo, torrent) {
  const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(kivo.install.binary, [torrent], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  let ended = false;
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  return {
    child,
    output: () => output,
    ended: () => ended,
    done: new Promise((resolve) => child.on('close', (code, signal) => { ended = true; resolve({ code, signal, output }); })),
  };
}

const names = async (home) => (await home.engineApi('torrents/info')).map((t) => t.name);

const ms = (t) => `${Math.round(t)} ms`;
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? `median ${ms(s[Math.floor(s.length / 2)])}, max ${ms(s[s.length - 1])}` : '-';
};

async function quitSweep() {
  console.log(`\n== quit: ${BURST} hand-overs, then SIGTERM; ${ROUNDS} rounds per delay`);
  const summary = [];
  for (const delay of DELAYS) {
    let taken = 0, refused = 0, lost = 0, becameKivo = 0;
    for (let round = 0; round < ROUNDS; round++) {
      const home = makeHome();
      let kivo = await startKivo({ home });
      try {
        await kivo.waitEnginePage();
        const files = Array.from({ length: BURST }, (_, i) => makeTorrent(scratch, `q${delay}-${round}-${i}.bin`, { size: 2048 + i }));
        const started = Date.now();
        const starts = files.map((f) => secondStart(kivo, f.torrent));
        await sleep(Math.max(0, delay - (Date.now() - started)));
        process.kill(kivo.pid, 'SIGTERM');
        await kivo.waitExit({ timeoutMs: 120000 });
        const firstLog = kivo.logText();
        // A second start that found no Kivo any more is Kivo now (it says so on its output): once its
        // page is up it is asked to end the same way, and its exit code counts as a second start's.
        const isKivo = (s) => /\[startup\] engine process spawned/.test(s.output());
        await waitFor(() => starts.every((s) => s.ended() || (isKivo(s) && /app UI loaded/.test(s.output()))),
          { timeoutMs: 120000, what: 'the second starts' }).catch(() => {});
        for (const s of starts.filter((x) => !x.ended())) {
          if (isKivo(s)) becameKivo++;
          s.child.kill('SIGTERM');
        }
        const results = await Promise.all(starts.map((s) => s.done));
        await kivo.stop();
        kivo = await startKivo({ home });
        await kivo.waitEnginePage();
        const expected = files.filter((_, i) => results[i].code === 0).map((f) => f.name);
        // Adds kept for this start are added by its page, a moment after it is up.
        const inEngine = await waitFor(async () => {
          const n = await names(home);
          return expected.every((e) => n.includes(e)) && n;
        }, { timeoutMs: 30000, what: 'the torrents' }).catch(async () => names(home));
        const missing = expected.filter((e) => !inEngine.includes(e));
        const odd = results.filter((r) => r.code !== 0 && !/did not take these arguments/.test(r.output));
        taken += expected.length;
        refused += results.length - expected.length;
        lost += missing.length + odd.length;
        console.log(`SIGTERM at ${String(delay).padStart(4)} ms, round ${round + 1}: ${expected.length} taken, ` +
          `${results.length - expected.length} refused, ${missing.length} lost${odd.length ? `, ${odd.length} ended without the message` : ''}`);
        const show = (what, r) => console.log(`  ${what}: exit ${r.code}${r.signal ? ` (${r.signal})` : ''}\n` +
          r.output.split('\n').filter((l) => l && !l.includes('[startup]')).slice(-12).map((l) => `    ${l}`).join('\n'));
        for (const name of missing) show(`lost ${name}`, results[files.findIndex((f) => f.name === name)]);
        for (const r of odd) show('ended without the message', r);
        if (missing.length && process.env.KIVO_SWEEP_LOGS) {
          console.log(`--- the quit Kivo's log\n${firstLog}--- the next start's log\n${kivo.logText()}`);
        }
      } catch (e) {
        lost++;
        console.log(`SIGTERM at ${delay} ms, round ${round + 1}: FAILED ${e.message}`);
      } finally {
        await kivo.stop();
        home.dispose();
      }
    }
    summary.push(`SIGTERM at ${String(delay).padStart(4)} ms: ${taken} taken, ${refused} refused, ${lost} lost, ${becameKivo} became Kivo`);
    if (lost) failed = true;
  }
  console.log(`-- quit summary (${BURST * ROUNDS} second starts per delay)\n${summary.join('\n')}`);
}

async function pageKills() {
  console.log(`\n== page: ${ROUNDS} SIGKILLs of the page's process`);
  const kivo = await startKivo();
  const times = [];
  let bad = 0;
  try {
    await kivo.waitEnginePage();
    for (let round = 0; round < ROUNDS; round++) {
      const killed = kivo.webProcess();
      const made = makeTorrent(scratch, `kill-${round}.bin`, { size: 4096 + round });
      const t0 = Date.now();
      process.kill(killed, 'SIGKILL');
      const second = await secondStart(kivo, made.torrent).done;
      try {
        await waitFor(async () => (await names(kivo.home)).includes(made.name), { timeoutMs: 30000, intervalMs: 50, what: made.name });
        const t = Date.now() - t0;
        times.push(t);
        if (t > 5000 || second.code !== 0) bad++;
        console.log(`kill ${round + 1}: hand-over exit ${second.code}, in the engine after ${ms(t)}`);
      } catch (e) {
        bad++;
        console.log(`kill ${round + 1}: hand-over exit ${second.code}, FAILED ${e.message}`);
      }
    }
  } finally {
    await kivo.stop();
  }
  console.log(`-- page summary: ${times.length} of ${ROUNDS} back with the hand-over (${stats(times)}); ${bad} over 5 s or failed`);
  if (bad) failed = true;
}

async function engineKills() {
  console.log(`\n== engine: ${ROUNDS} SIGKILLs of the engine`);
  const times = [];
  let bad = 0;
  for (let round = 0; round < ROUNDS; round++) {
    const kivo = await startKivo();
    try {
      await kivo.waitEnginePage();
      const [engine] = kivo.enginePids();
      const t0 = Date.now();
      process.kill(engine, 'SIGKILL');
      await waitFor(async () => decodeURIComponent(await kivo.session.url()).includes('엔진을 시작하지 못했습니다'),
        { timeoutMs: 30000, intervalMs: 25, what: 'the failure page' });
      const t = Date.now() - t0;
      const reaped = !pidAlive(engine) && !(() => { try { return /\) Z/.test(readFileSync(`/proc/${engine}/stat`, 'utf8')); } catch { return false; } })();
      const made = makeTorrent(scratch, `engine-${round}.bin`);
      const second = await secondStart(kivo, made.torrent).done;
      times.push(t);
      if (t > 2000 || !reaped || second.code === 0) bad++;
      console.log(`engine kill ${round + 1}: failure page after ${ms(t)}, ${reaped ? 'reaped' : 'NOT REAPED'}, hand-over exit ${second.code}`);
    } catch (e) {
      bad++;
      console.log(`engine kill ${round + 1}: FAILED ${e.message}`);
    } finally {
      await kivo.stop();
    }
  }
  console.log(`-- engine summary: failure page ${stats(times)}; ${bad} of ${ROUNDS} over 2 s, not reaped or taken`);
  if (bad) failed = true;
}

try {
  if (wanted('engine')) await engineKills();
  if (wanted('page')) await pageKills();
  if (wanted('quit')) await quitSweep();
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
