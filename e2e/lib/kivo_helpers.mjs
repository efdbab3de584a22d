// What a test asks of a running Kivo (startKivo's handle): its processes and windows, the clipboard,
// a second start, its log, and the page's bridge commands.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { ENGINE_PORT } from './engine.mjs';
import { childPids, killPid, live, pidAlive, processName } from './processes.mjs';
import { waitFor } from './wait.mjs';

const DELETE_WINDOW_PY = path.join(import.meta.dirname, 'delete_window.py');
const CLIPBOARD_OWNER_PY = path.join(import.meta.dirname, 'clipboard_owner.py');

/** The X windows of the kivo process that xdotool finds with `options`; none when it finds none. */
function windowsOf(kivo, options = []) {
  try {
    return execFileSync('xdotool', ['search', ...options, '--pid', String(kivo.pid)], {
      env: { ...process.env, DISPLAY: kivo.display.display },
      encoding: 'utf8',
    }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export function kivoHelpers(kivo) {
  return {
    /** True while the kivo process runs. */
    running: () => pidAlive(kivo.pid),
    /** PIDs of the engine processes started by kivo (children of the kivo process). */
    enginePids() {
      const pids = childPids(kivo.pid).filter((p) => !/^(WebKit|bwrap|xdg-dbus-proxy)/.test(processName(p)));
      for (const p of pids) kivo.allPids.add(p);
      return pids;
    },
    /** The process that runs the window's page. */
    webProcess() {
      return childPids(kivo.pid).find((p) => {
        try { return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces'); } catch { return false; }
      });
    },
    /** The text of the add dialog's link field; null while the dialog is closed. */
    linksInDialog() {
      return kivo.session.execute('const t = document.querySelector("[data-add-dialog] [data-links]"); return t ? t.value : null;');
    },
    /** Waits until the add dialog's link field holds `count` lines; resolves with its text. */
    waitLinksInDialog(count, { timeoutMs = 20000 } = {}) {
      return waitFor(async () => {
        const v = await this.linksInDialog();
        return v && v.split('\n').length === count && v;
      }, { timeoutMs, what: `${count} links in the add dialog` });
    },
    /** The X windows of the kivo process that are mapped (visible). */
    visibleWindows: () => windowsOf(kivo, ['--onlyvisible']),
    /** Every X window of the kivo process, mapped or not. */
    allWindows: () => windowsOf(kivo),
    /** Sends the window manager's close request (WM_DELETE_WINDOW) to the window "main". */
    requestClose() {
      const ids = this.allWindows();
      if (ids.length === 0) throw new Error('no Kivo window');
      for (const id of ids) sendDeleteWindow(kivo.display.display, id);
    },
    /** Puts `text` on the display's clipboard, owned by a helper process until `stop()`. */
    async setClipboard(text) {
      if (kivo.clipboardOwner) killPid(kivo.clipboardOwner.pid);
      const owner = spawn('/usr/bin/python3', [CLIPBOARD_OWNER_PY], {
        env: { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display },
        stdio: ['pipe', 'pipe', 'inherit'],
      });
      kivo.clipboardOwner = owner;
      live.add(owner.pid);
      owner.stdin.end(text);
      await new Promise((resolve, reject) => {
        owner.stdout.once('data', resolve);
        owner.once('exit', (code) => reject(new Error(`clipboard owner ended (${code})`)));
      });
    },
    /**
     * Starts Kivo again with `args`, as a user would, while this one runs; resolves with { code, output }
     * (exit code, standard output and error). `env` adds variables, `cwd` is the folder it runs in; a
     * start still running after `timeoutMs` is killed.
     */
    secondStart(args, { env = {}, cwd, timeoutMs = 60000 } = {}) {
      const full = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display, ...env };
      delete full.WAYLAND_DISPLAY;
      return new Promise((resolve) => {
        const child = spawn(kivo.install.binary, args, { env: full, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
        let output = '';
        child.stdout.on('data', (d) => { output += d; });
        child.stderr.on('data', (d) => { output += d; });
        const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
        // 'close' comes once the output has been read to its end, too.
        child.on('close', (code) => { clearTimeout(timer); resolve({ code, output }); });
      });
    },
    /** Waits until the kivo process has ended; returns the milliseconds since `since` (default now). */
    async waitExit({ timeoutMs = 20000, since = Date.now() } = {}) {
      const start = since;
      await waitFor(() => !pidAlive(kivo.pid), { timeoutMs, intervalMs: 25, what: 'kivo to end' });
      kivo.exited = true;
      return Date.now() - start;
    },
    /** The log file kivo.log in the given data folder's `logs`. */
    logText(dataDir = kivo.home.dataRoot) {
      try { return readFileSync(path.join(dataDir, 'logs', 'kivo.log'), 'utf8'); } catch { return ''; }
    },
    /**
     * Waits until the page is a loaded page of the engine with the shell's globals set; by default
     * longer than the shell itself waits for the engine's port (30 s) and its login.
     */
    async waitEnginePage({ timeoutMs = 60000 } = {}) {
      let url = '';
      try {
        await waitFor(async () => {
          url = await kivo.session.url();
          if (!url.startsWith(`http://127.0.0.1:${ENGINE_PORT}/`)) return false;
          return kivo.session.execute('return document.readyState === "complete" && typeof window.__KIVO_VERSION__ === "string"');
        }, { timeoutMs, intervalMs: 200, what: 'the engine page' });
      } catch (e) {
        // What the window showed instead, and what the shell said.
        const log = kivo.output.split('\n').filter((l) => l.includes('[app_lib]')).slice(-12).join('\n');
        throw new Error(`${e.message}; the window shows ${decodeURIComponent(url).slice(0, 120)}\n${log}`);
      }
    },
    /**
     * Sends a bridge command the way the page does: the page follows a link to the pseudo-URL, each in
     * its own task when several are given. (A change of location could be dropped for a navigation
     * of the page's own made meanwhile; a followed link never is.)
     */
    async sendCommands(...urls) {
      try {
        await kivo.session.execute(PAGE_SENDER, [urls]);
      } catch (e) {
        // A quit may end the process before the script's answer comes back.
        if (!urls.some((u) => u.startsWith('kivo-quit:'))) throw e;
      }
    },
    /**
     * Waits until the shell has taken the commands sent before. The shell takes them in the order sent,
     * so the answer to a clipboard read sent after them comes once they are done. The page may take the
     * clipboard callback for a read of its own meanwhile: the read is sent again until an answer is ours.
     */
    async commandsTaken({ timeoutMs = 30000 } = {}) {
      let sent = 0;
      await waitFor(async () => {
        if (sent && await kivo.session.execute('return window.__kivoTestTaken === true')) return true;
        if (Date.now() - sent > 2000) {
          await kivo.session.execute(TAKEN_CALLBACK);
          await kivo.sendCommands(`kivo-readclip:${Date.now()}`);
          sent = Date.now();
        }
        return false;
      }, { timeoutMs, intervalMs: 50, what: 'the shell to take the commands sent' });
    },
  };
}

// All in one script turn, as the page's own sender receives them: it follows one link at once, then
// one per later task; the links stay out of the document.
const PAGE_SENDER = `
const urls = arguments[0].slice();
const follow = (u) => { const a = document.createElement('a'); a.href = u; a.click(); };
follow(urls.shift());
const next = () => { const u = urls.shift(); if (u === undefined) return; follow(u); setTimeout(next, 0); };
setTimeout(next, 0);
return true;`;

// Notes the clipboard answer and hands it on to the page's own callback, if it had one.
const TAKEN_CALLBACK = `
const before = window.__kivoClip;
window.__kivoTestTaken = false;
window.__kivoClip = (text) => {
  window.__kivoTestTaken = true;
  window.__kivoClip = before;
  if (before) before(text);
};
return true;`;

function sendDeleteWindow(display, windowId) {
  execFileSync('/usr/bin/python3', [DELETE_WINDOW_PY, String(windowId)], { env: { ...process.env, DISPLAY: display } });
}
