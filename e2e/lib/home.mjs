// The fixtures a Kivo runs in: a temporary home with its XDG folders and fake programs, a temporary
// installation, and stand-in engine scripts.
import { cpSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, signIn } from './engine.mjs';

export const IDENTIFIER = 'app.kivo.desktop';
// The shell module beside the executable, which a start that becomes Kivo loads.
export const SHELL_MODULE = 'libkivo-shell.so';
// The login Kivo leaves for the user's own scripts, in $XDG_RUNTIME_DIR.
export const ENGINE_LOGIN_FILE = 'kivo-engine-login.json';

// What the fake default application is registered for.
const OPENED_TYPES = ['x-scheme-handler/http', 'x-scheme-handler/https', 'inode/directory', 'text/plain', 'application/octet-stream'];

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

const STUB_ENGINE = path.join(import.meta.dirname, 'stub_engine.py');

// One word of a POSIX shell command line, whatever `text` holds.
const shellWord = (text) => `'${String(text).replaceAll("'", `'\\''`)}'`;

/**
 * A stand-in engine script: serves `page` on 8384 (and `script` at /stub.js, since the window runs no
 * inline script of its engine's pages) and takes any login. `log` names a file that gets each POST
 * with its time; `endOnShutdown` ends it on the shutdown request, which it otherwise ignores, as it
 * can be told to ignore SIGTERM.
 */
export function stubEngine({ page, script, log = null, endOnShutdown = false, ignoreTerm = false } = {}) {
  const options = [];
  if (page !== undefined) options.push(`--page=${page}`);
  if (script !== undefined) options.push(`--script=${script}`);
  if (log !== null) options.push(`--log=${log}`);
  if (endOnShutdown) options.push('--end-on-shutdown');
  if (ignoreTerm) options.push('--ignore-term');
  return `#!/bin/sh\nexec /usr/bin/python3 ${[STUB_ENGINE, ...options].map(shellWord).join(' ')}\n`;
}

// Serves a page, takes any login and ignores everything else, the shutdown request and SIGTERM included.
export const STUBBORN_ENGINE = stubEngine({ ignoreTerm: true });
