// A private X display for one Kivo.
import { spawn } from 'node:child_process';
import { killPid, live } from './processes.mjs';

/** An Xvfb server on a display it picks itself. */
export async function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${stderr}`)));
  });
  live.add(child.pid);
  return {
    display,
    pid: child.pid,
    stop() {
      killPid(child.pid, 'SIGTERM');
      live.delete(child.pid);
    },
  };
}
