import { startKivo, sleep, waitFor, pidAlive } from '/work/wt-quit/e2e/lib/kivo.mjs';
const mode = process.argv[2] ?? 'spaced';
let aborts = 0, rounds = Number(process.argv[3] ?? 4);
for (let r = 0; r < rounds; r++) {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    let killed = 0;
    const seen = new Set();
    const t0 = Date.now();
    while (Date.now() - t0 < 12000 && kivo.running()) {
      const w = kivo.webProcess();
      if (w && !seen.has(w)) {
        seen.add(w);
        if (mode === 'atlaunch') { /* as soon as it appears */ }
        else await sleep(Number(mode));
        try { process.kill(w, 'SIGKILL'); killed++; } catch {}
      }
      await sleep(5);
    }
    const alive = kivo.running();
    if (!alive) aborts++;
    const log = kivo.output.split('\n').filter((l) => /readPID|error|ended|again|stopped/.test(l)).slice(-6).join('\n');
    console.log(`round ${r}: killed ${killed}, kivo ${alive ? 'alive' : 'GONE'}\n${log}`);
  } finally { await kivo.stop(); }
}
console.log(`mode ${mode}: ${aborts}/${rounds} aborts`);
