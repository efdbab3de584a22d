// Runs the real `kivo` binary under its own Xvfb display and drives its window through
// WebKitWebDriver (the binary is started with "--automation", built with KIVO_TEST_HOOKS=ON). Every
// run gets a temporary HOME and XDG_* folders, so the single-instance guard, the data folder and the
// window state never touch the user's. Engines listen on the fixed port 8384: run.mjs runs each test
// file in a network namespace of its own; nothing here takes a lock.
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, ENGINE_PORT, signIn } from './engine.mjs';
import { freePort, portOpen } from './ports.mjs';
import { sleep, waitFor } from './wait.mjs';

export { ENGINE_PORT, portOpen, sleep, waitFor };

export const IDENTIFIER = 'app.kivo.desktop';
// The shell module beside the executable, which a start that becomes Kivo loads.
export const SHELL_MODULE = 'libkivo-shell.so';
// The login Kivo leaves for the user's own scripts, in $XDG_RUNTIME_DIR.
export const ENGINE_LOGIN_FILE = 'kivo-engine-login.json';

// What the fake default application is registered for.
const OPENED_TYPES = ['x-scheme-handler/http', 'x-scheme-handler/https', 'inode/directory', 'text/plain', 'application/octet-stream'];

export function pidAlive(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie has ended, though its entry remains until its parent reaps it.
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/** The running Kivo processes whose environment has the HOME of `home` (makeHome()), other than `except`. */
export function kivoPidsOf(home, except) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === except) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() !== 'kivo') continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`HOME=${home.env.HOME}`) && pidAlive(Number(entry))) out.push(Number(entry));
    } catch { /* ended */ }
  }
  return out;
}

// Kills the processes and everything below them and waits until they have ended, so that none still
// writes into a folder the test removes next. Each is stopped before its children are read, so that
// none starts another meanwhile (a program just restarted is still starting its web and engine
// processes).
export async function killTree(pids) {
  const all = new Set();
  for (let found = [...pids]; found.length > 0;) {
    for (const p of found) {
      all.add(p);
      try { process.kill(p, 'SIGSTOP'); } catch { /* gone */ }
    }
    found = [...all].flatMap((p) => childPids(p)).filter((c) => !all.has(c));
  }
  for (const p of all) try { process.kill(p, 'SIGKILL'); } catch { /* gone */ }
  await waitFor(() => [...all].every((p) => !pidAlive(p)), { timeoutMs: 10000, what: 'the killed processes to end' });
}

/** The PIDs of the direct children of `pid`. */
export function childPids(pid) {
  const out = [];
  let tasks = [];
  try { tasks = readdirSync(`/proc/${pid}/task`); } catch { return out; }
  for (const t of tasks) {
    try {
      for (const c of readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').trim().split(/\s+/)) {
        if (c) out.push(Number(c));
      }
    } catch { /* task ended */ }
  }
  return out;
}

function processName(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return ''; }
}

function killPid(pid, signal = 'SIGKILL') {
  try { process.kill(pid, signal); } catch { /* gone */ }
}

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

/**
 * A temporary home: HOME and the XDG folders, plus a `bin` folder put first on PATH for fake programs
 * (xdg-open records what it was asked to open in `opened.log`).
 */
export function makeHome() {
  const root = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-home-'));
  const home = path.join(root, 'home');
  const dirs = {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  const bin = path.join(root, 'bin');
  mkdirSync(bin);
  const openedLog = path.join(root, 'opened.log');
  writeFileSync(openedLog, '');
  const recorder = `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openedLog}'\n`;
  for (const name of ['xdg-open', 'kivo-fake-open']) {
    writeFileSync(path.join(bin, name), recorder);
    chmodSync(path.join(bin, name), 0o755);
  }
  // The same recorder as the desktop's default application for links, folders and files.
  const apps = path.join(dirs.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(path.join(apps, 'kivo-fake-open.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${path.join(bin, 'kivo-fake-open')} %u\nMimeType=${OPENED_TYPES.join(';')};\n`);
  writeFileSync(path.join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${OPENED_TYPES.map((t) => `${t}=kivo-fake-open.desktop`).join('\n')}\n`);
  return {
    root,
    env: { ...dirs, PATH: `${bin}:${process.env.PATH}` },
    bin,
    openedLog,
    /** What the fake opener was asked to open, one entry per call. */
    opened() {
      return readFileSync(openedLog, 'utf8').split('\n').filter(Boolean);
    },
    /** The engine login Kivo wrote at its last start ({ password, url, username }), or null. */
    engineLogin() {
      try { return JSON.parse(readFileSync(path.join(dirs.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE), 'utf8')); } catch { return null; }
    },
    /**
     * A Web API call ("torrents/info") to the engine Kivo started, signed in with that login; JSON
     * replies are parsed. Throws on a refused call.
     */
    async engineApi(endpoint, { method = 'GET', body } = {}) {
      const login = this.engineLogin();
      if (!login) throw new Error('Kivo left no engine login');
      if (this._session?.password !== login.password) {
        // Once Kivo's page has signed in it asks for the search plugins, and the engine answers nothing
        // while it runs Python to probe them (seconds on a loaded machine).
        this._session = { password: login.password, cookie: await signIn(login.url, login, { timeoutMs: 30000 }) };
      }
      const res = await fetch(`${login.url}/api/v2/${endpoint}`, {
        method, body, headers: this._session.cookie ? { cookie: this._session.cookie } : {},
      });
      const text = await res.text();
      if (!res.ok) {
        if (res.status === 403) this._session = null;
        throw Object.assign(new Error(`${endpoint}: HTTP ${res.status} ${text}`), { status: res.status });
      }
      try { return JSON.parse(text); } catch { return text; }
    },
    /** The data root: kivo-config.json and, by default, the data folder. */
    dataRoot: path.join(dirs.XDG_DATA_HOME, IDENTIFIER),
    /** The log service's own folder. */
    serviceLogDir: path.join(dirs.XDG_DATA_HOME, IDENTIFIER, 'logs'),
    writeAppConfig(obj) {
      mkdirSync(this.dataRoot, { recursive: true });
      writeFileSync(path.join(this.dataRoot, 'kivo-config.json'), JSON.stringify(obj, null, 2));
    },
    readAppConfig() {
      try { return JSON.parse(readFileSync(path.join(this.dataRoot, 'kivo-config.json'), 'utf8')); } catch { return null; }
    },
    dispose() {
      // The web view's helper processes end a moment after Kivo and may still write their caches.
      rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

/**
 * A temporary copy of the install layout: the `kivo` executable with the web interface and python beside it, and
 * an `engine` folder holding either the real engine adapter (default), a script (`engineScript`, run
 * with /bin/sh), or nothing (`engine: 'none'`). `plugins` lists files copied into the shipped `plugins`
 * folder (default: the build's own). `prefix` names the temporary folder (one with a blank makes the
 * desktop entries start Kivo through the launcher folder `bin`).
 */
export function makeInstall({ engine = 'real', engineScript, plugins, prefix = 'kivo-e2e-install-' } = {}) {
  const build = buildDir();
  const root = mkdtempSync(path.join(tmpdir(), prefix));
  cpSync(path.join(build, 'kivo'), path.join(root, 'kivo'));
  cpSync(path.join(build, SHELL_MODULE), path.join(root, SHELL_MODULE));
  symlinkSync(path.join(build, 'webui'), path.join(root, 'webui'));
  if (plugins) {
    mkdirSync(path.join(root, 'plugins'));
    for (const file of plugins) cpSync(file, path.join(root, 'plugins', path.basename(file)));
  } else if (existsSync(path.join(build, 'plugins'))) {
    symlinkSync(path.join(build, 'plugins'), path.join(root, 'plugins'));
  }
  // The engine runs search plugins with the installation's python, as an installed Kivo does.
  if (existsSync(path.join(build, 'python'))) symlinkSync(path.join(build, 'python'), path.join(root, 'python'));
  mkdirSync(path.join(root, 'engine'));
  if (engine === 'real') {
    cpSync(path.join(build, 'engine'), path.join(root, 'engine'), { recursive: true });
  } else if (engine === 'script') {
    const file = path.join(root, 'engine', 'kivo-engine');
    writeFileSync(file, engineScript);
    chmodSync(file, 0o755);
  }
  return {
    root,
    binary: path.join(root, 'kivo'),
    dispose() { rmSync(root, { recursive: true, force: true }); },
  };
}

/**
 * A stand-in engine script: serves `page` on 8384 (and `script` at /stub.js, since the window runs no
 * inline script of its engine's pages) and takes any login. `log` names a file that gets each POST
 * with its time; `endOnShutdown` ends it on the shutdown request, which it otherwise ignores, as it
 * can be told to ignore SIGTERM.
 */
export function stubEngine({ page = '<!doctype html><title>stub</title><p>stub engine</p>', script = '', log = null, endOnShutdown = false, ignoreTerm = false } = {}) {
  return `#!/bin/sh
exec /usr/bin/python3 -c '
import http.server, os, signal, time
LOG = ${log === null ? 'None' : JSON.stringify(log)}
PAGE = ${JSON.stringify(page)}.encode()
SCRIPT = ${JSON.stringify(script)}.encode()
if ${ignoreTerm ? 'True' : 'False'}:
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
def note(line):
    if LOG:
        with open(LOG, "a") as f:
            f.write(line + " " + str(time.time()) + "\\n")
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body, kind = (SCRIPT, "text/javascript") if self.path == "/stub.js" else (PAGE, "text/html")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        note("POST " + self.path)
        login = self.path == "/api/v2/auth/login"
        self.send_response(200)
        if login:
            self.send_header("Set-Cookie", "SID=stub; HttpOnly; path=/")
        self.send_header("Content-Length", "3" if login else "0")
        self.end_headers()
        if login:
            self.wfile.write(b"Ok.")
        if ${endOnShutdown ? 'True' : 'False'} and self.path == "/api/v2/app/shutdown":
            self.wfile.flush()
            os._exit(0)
    def log_message(self, *a):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", 8384), H).serve_forever()
'
`;
}

// Serves a page, takes any login and ignores everything else, the shutdown request and SIGTERM included.
export const STUBBORN_ENGINE = stubEngine({ ignoreTerm: true });

class WebDriverError extends Error {}

/** One W3C WebDriver session against WebKitWebDriver. */
class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async cmd(method, route, body, { timeoutMs = 30000 } = {}) {
    const res = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json().catch(() => ({}));
    if (!res.ok) throw new WebDriverError(`${method} ${route}: ${res.status} ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }

  /** Runs `script` (a function body) in the page; `args` are its `arguments`. */
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` with a completion callback as its last argument. */
  executeAsync(script, args = [], opts) {
    return this.cmd('POST', '/execute/async', { script, args }, opts);
  }

  /**
   * Accepts the page's open confirmation box. The driver may refuse while the box is still opening: it
   * tries again as long as the box is there.
   */
  async acceptAlert() {
    await waitFor(async () => {
      try {
        await this.cmd('POST', '/alert/accept', {});
        return true;
      } catch (e) {
        const open = await this.cmd('GET', '/alert/text').then(() => true, () => false);
        if (!open) return true;
        throw e;
      }
    }, { what: 'the confirmation to be accepted' });
  }

  title() { return this.cmd('GET', '/title'); }
  url() { return this.cmd('GET', '/url'); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  async setScriptTimeout(ms) { await this.cmd('POST', '/timeouts', { script: ms }); }
  delete() {
    return fetch(`${this.base}/session/${this.id}`, { method: 'DELETE', signal: AbortSignal.timeout(10000) });
  }
}

/**
 * Starts Kivo. Options: `args` (after "--automation"), `home` (makeHome(); a fresh one by default),
 * `install` (makeInstall(); a copy with the real engine by default), `env` (extra variables), `cwd`
 * (the folder Kivo starts in; the test's own by default).
 * Returns a handle with the session, the processes' PIDs, the output and helpers; call `stop()`.
 */
export async function startKivo({ args = [], home, install, env = {}, cwd } = {}) {
  const ownHome = !home;
  const ownInstall = !install;
  home ??= makeHome();
  install ??= makeInstall();
  const display = await startDisplay();
  const port = await freePort();
  const driverEnv = { ...process.env, ...home.env, DISPLAY: display.display, NO_AT_BRIDGE: '1', ...env };
  delete driverEnv.WAYLAND_DISPLAY;
  // No session bus unless the test brings its own.
  if (!('DBUS_SESSION_BUS_ADDRESS' in env)) delete driverEnv.DBUS_SESSION_BUS_ADDRESS;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: driverEnv, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  live.add(driver.pid);
  const kivo = {
    home,
    install,
    display,
    driver,
    output: '',
    session: null,
    pid: null,
    exited: false,
    _ownHome: ownHome,
    _ownInstall: ownInstall,
  };
  driver.stdout.on('data', (d) => { kivo.output += d; });
  driver.stderr.on('data', (d) => { kivo.output += d; });
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, { timeoutMs: 10000, what: 'WebKitWebDriver' });
    const res = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: install.binary, args: ['--automation', ...args] },
          },
        },
      }),
      signal: AbortSignal.timeout(30000),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`new session: ${JSON.stringify(json)}`);
    kivo.session = new Session(base, json.value.sessionId);
    const comm = path.basename(install.binary).slice(0, 15);
    kivo.pid = await waitFor(() => childPids(driver.pid).find((p) => processName(p) === comm), {
      timeoutMs: 5000,
      what: 'the kivo process',
    });
    kivo.allPids = new Set([kivo.pid]);
  } catch (e) {
    await stopKivo(kivo);
    throw new Error(`${e.message}\n--- output:\n${kivo.output}`);
  }
  return Object.assign(kivo, kivoHelpers(kivo));
}

function kivoHelpers(kivo) {
  return {
    stop: () => stopKivo(kivo),
    /** True while the kivo process runs. */
    running: () => pidAlive(kivo.pid),
    /** PIDs of the engine processes started by kivo (children of the kivo process). */
    enginePids() {
      const pids = childPids(kivo.pid).filter((p) => !/^(WebKit|bwrap|xdg-dbus-proxy)/.test(processName(p)));
      for (const p of pids) kivo.allPids.add(p);
      return pids;
    },
    /** The X windows of the kivo process that are mapped (visible). */
    visibleWindows() {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(kivo.pid)], {
          env: { ...process.env, DISPLAY: kivo.display.display },
          encoding: 'utf8',
        }).trim().split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    /** Every X window of the kivo process, mapped or not. */
    allWindows() {
      try {
        return execFileSync('xdotool', ['search', '--pid', String(kivo.pid)], {
          env: { ...process.env, DISPLAY: kivo.display.display },
          encoding: 'utf8',
        }).trim().split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    /** Sends the window manager's close request (WM_DELETE_WINDOW) to the window "main". */
    requestClose() {
      const ids = this.allWindows();
      if (ids.length === 0) throw new Error('no Kivo window');
      for (const id of ids) sendDeleteWindow(kivo.display.display, id);
    },
    /** Puts `text` on the display's clipboard, owned by a helper process until `stop()`. */
    async setClipboard(text) {
      if (kivo.clipboardOwner) killPid(kivo.clipboardOwner.pid);
      const owner = spawn('/usr/bin/python3', ['-c', CLIPBOARD_OWNER_PY], {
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
    /** Waits until the page is a loaded page of the engine with the shell's globals set. */
    async waitEnginePage({ timeoutMs = 40000 } = {}) {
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

// WM_DELETE_WINDOW as a window manager sends it, through libX11 (no X client tool here sends one).
const DELETE_WINDOW_PY = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]
# A window that went away meanwhile is no error here.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ERROR_HANDLER)
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
win = int(sys.argv[1])
ev = Event()
ev.xclient.type = 33
ev.xclient.window = win
ev.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
ev.xclient.format = 32
ev.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
x.XSendEvent(d, win, 0, 0, ctypes.byref(ev))
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
x.XCloseDisplay(d)
`;

// Owns the clipboard with the text read from the standard input until killed.
const CLIPBOARD_OWNER_PY = `
import sys, gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, Gdk, GLib
text = sys.stdin.buffer.read().decode('utf-8')
cb = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
cb.set_text(text, -1)
def ready():
    print('ready', flush=True)
    return False
GLib.idle_add(ready)
Gtk.main()
`;

function sendDeleteWindow(display, windowId) {
  execFileSync('/usr/bin/python3', ['-c', DELETE_WINDOW_PY, String(windowId)], { env: { ...process.env, DISPLAY: display } });
}

async function stopKivo(kivo) {
  if (kivo.stopped) return;
  kivo.stopped = true;
  // Processes started under the session: kivo and the engines it started.
  const pids = new Set(kivo.allPids ?? []);
  if (kivo.pid) for (const p of childPids(kivo.pid)) pids.add(p);
  if (kivo.session && kivo.pid && pidAlive(kivo.pid)) {
    await kivo.session.delete().catch(() => {});
  }
  for (const p of pids) if (pidAlive(p)) for (const c of childPids(p)) pids.add(c);
  for (const p of pids) killPid(p);
  if (kivo.clipboardOwner) {
    killPid(kivo.clipboardOwner.pid);
    live.delete(kivo.clipboardOwner.pid);
  }
  if (kivo.driver?.pid) {
    killPid(kivo.driver.pid);
    live.delete(kivo.driver.pid);
  }
  kivo.display?.stop();
  // A killed Kivo holds its single-instance socket until it has ended: a start in the same home that
  // came before would hand over to it and wait for an answer that never comes.
  await waitFor(() => [...pids].every((p) => !pidAlive(p)), { timeoutMs: 10000, what: 'the killed processes to end' }).catch(() => {});
  // The engine port must be free for the next test.
  await waitFor(async () => !(await portOpen(ENGINE_PORT)), { timeoutMs: 10000, what: 'port 8384 to close' }).catch(() => {});
  if (kivo._ownInstall) kivo.install.dispose();
  if (kivo._ownHome) kivo.home.dispose();
}

// Helpers still running when the test process ends are killed by PID.
const live = new Set();
process.on('exit', () => {
  for (const pid of live) killPid(pid);
});

