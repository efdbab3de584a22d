import { startKivo, sleep } from '/work/wt-quit/e2e/lib/kivo.mjs';
import { execFileSync } from 'node:child_process';
const kivo = await startKivo();
try {
  await kivo.waitEnginePage();
  
  const t0 = Date.now();
  process.kill(kivo.pid, 'SIGTERM');
  await kivo.waitExit();
  console.log('kivo gone', Date.now() - t0);
  for (let i = 0; i < 40; i++) {
    const out = execFileSync('ps', ['-eo', 'pid,ppid,stat,comm'], { encoding: 'utf8' }).split('\n').filter((l) => /WebKit|qbit|kivo|bwrap|dbus-proxy/.test(l) && !/ Z /.test(l));
    if (!out.length) { console.log('all gone', Date.now() - t0); break; }
    if (i % 4 == 0) console.log(Date.now() - t0, out.join(' | '));
    await sleep(250);
  }
} finally { console.log(kivo.output.split("\n").filter(l=>l.includes("DBG")).join("\n")); await kivo.stop(); }
