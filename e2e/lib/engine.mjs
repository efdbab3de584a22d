// Starts a real qbittorrent-nox on 127.0.0.1:8384 with a throw-away profile that serves the built web
// interface as its alternative Web UI, and talks to its Web API. Like Kivo's own engine it asks every
// client for a login: each engine gets a fresh password, signs in once it is up, and its requests (and
// the browser pages, see browser.mjs) carry that session's cookie. run.mjs runs each test file in a
// network namespace of its own, so that the fixed port is the file's alone; nothing here takes a lock.
import { spawn, execFileSync } from 'node:child_process';
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { portOpen } from './ports.mjs';
import { sleep } from './wait.mjs';

export const ENGINE_BIN = '/usr/bin/qbittorrent-nox';
export const ENGINE_PORT = 8384;
export const ENGINE_URL = `http://127.0.0.1:${ENGINE_PORT}`;

/** The build folder (`KIVO_BUILD`, else the test build `build-test/` at the repository root). */
export function buildDir() {
  return process.env.KIVO_BUILD ?? path.resolve(import.meta.dirname, '../../build-test');
}

/** The web-interface folder the engine serves: the folder holding `private/`. */
export function webuiRoot() {
  return path.join(buildDir(), 'webui');
}

export const ENGINE_USER = 'kivo';

/** A fresh login for an engine: the user name and 32 random bytes as hex. */
export function newCredential() {
  return { username: ENGINE_USER, password: randomBytes(32).toString('hex') };
}

/** The engine's stored form of a password: PBKDF2-HMAC-SHA512, 100000 rounds, 16-byte salt, 64-byte key. */
export function passwordPbkdf2(password) {
  const salt = randomBytes(16);
  const key = pbkdf2Sync(password, salt, 100000, 64, 'sha512');
  return `"@ByteArray(${salt.toString('base64')}:${key.toString('base64')})"`;
}

/**
 * Signs in at the engine at `url`; resolves to the session cookie ("SID=...") or null when the engine
 * refused the login. Throws when nothing answers within `timeoutMs`.
 */
export async function signIn(url, { username, password }, { timeoutMs = 5000 } = {}) {
  const res = await fetch(`${url}/api/v2/auth/login`, {
    method: 'POST',
    body: new URLSearchParams({ username, password }),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  if (!res.ok || !text.startsWith('Ok')) return null;
  const sid = /(?:^|[,;]\s*)(SID=[^;,\s]+)/.exec(res.headers.get('set-cookie') ?? '');
  return sid ? sid[1] : null;
}

/**
 * Builds the engine's ini text. `extra` is { Section: { 'Key\\Name': value } } laid over the defaults;
 * a value of null drops the key. `credential` ({ username, password }) is the login the engine asks for.
 */
export function engineConfig({ webui, downloadDir, credential, port = ENGINE_PORT, extra = {} }) {
  if (!credential) throw new Error('engineConfig: the engine needs a credential');
  const sections = {
    LegalNotice: { Accepted: 'true' },
    BitTorrent: {
      'Session\\DHTEnabled': 'false',
      'Session\\LSDEnabled': 'false',
      'Session\\PeXEnabled': 'false',
      'Session\\DefaultSavePath': downloadDir,
      'Session\\TempPath': path.join(downloadDir, 'incomplete'),
    },
    Preferences: {
      'WebUI\\Port': String(port),
      'WebUI\\Address': '127.0.0.1',
      'WebUI\\LocalHostAuth': 'true',
      'WebUI\\Username': credential.username,
      'WebUI\\Password_PBKDF2': passwordPbkdf2(credential.password),
      'WebUI\\AlternativeUIEnabled': 'true',
      'WebUI\\RootFolder': webui,
    },
  };
  for (const [section, keys] of Object.entries(extra)) {
    sections[section] ??= {};
    for (const [key, value] of Object.entries(keys)) {
      if (value === null) delete sections[section][key];
      else sections[section][key] = String(value);
    }
  }
  return Object.entries(sections)
    .map(([name, keys]) => `[${name}]\n${Object.entries(keys).map(([k, v]) => `${k}=${v}`).join('\n')}\n`)
    .join('\n');
}

export class Engine {
  /**
   * @param {object} [opts]
   * @param {string} [opts.webui] folder served as the alternative Web UI (default `$KIVO_BUILD/webui`)
   * @param {object} [opts.settings] extra ini settings, { Section: { Key: value } }
   * @param {object} [opts.env] variables laid over the engine's environment (search plugins see them)
   * @param {number} [opts.port] the Web UI's port (default the fixed 8384, the one pages are served from);
   *   an engine on another port is no page's: pages get no session of it
   */
  constructor(opts = {}) {
    this.tmp = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-engine-'));
    this.profile = path.join(this.tmp, 'profile');
    this.downloadDir = path.join(this.tmp, 'downloads');
    this.home = path.join(this.tmp, 'home');
    this.webui = opts.webui ?? webuiRoot();
    this.settings = opts.settings ?? {};
    this.env = opts.env ?? {};
    this.port = opts.port ?? ENGINE_PORT;
    this.url = `http://127.0.0.1:${this.port}`;
    this.credential = newCredential();
    /** The session cookie ("SID=...") once signed in. */
    this.cookie = null;
    this.child = null;
    this.output = '';
    for (const d of [this.profile, this.downloadDir, this.home]) mkdirSync(d, { recursive: true });
    const conf = path.join(this.profile, 'qBittorrent', 'config');
    mkdirSync(conf, { recursive: true });
    this.configFile = path.join(conf, 'qBittorrent.conf');
    writeFileSync(this.configFile, engineConfig({
      webui: this.webui, downloadDir: this.downloadDir, credential: this.credential, port: this.port, extra: this.settings,
    }));
  }

  /** Starts the engine on the same profile, waits until its Web API answers and signs in. */
  async start({ timeoutMs = 20000 } = {}) {
    if (this.child) throw new Error('engine already running');
    let signedIn;
    this.signedIn = new Promise((resolve) => { signedIn = resolve; });
    const waiting = this.port === ENGINE_PORT ? [...startListeners].map((fn) => fn(this)) : [];
    try {
      return await this.#start(timeoutMs);
    } finally {
      signedIn(this.cookie);
      await Promise.allSettled(waiting);
    }
  }

  async #start(timeoutMs) {
    if (await portOpen(this.port)) {
      throw new Error(`port ${this.port} is busy: another engine runs (is the file run by run.mjs, in a namespace of its own?)`);
    }
    const env = {
      ...process.env,
      HOME: this.home,
      XDG_CONFIG_HOME: path.join(this.home, '.config'),
      XDG_DATA_HOME: path.join(this.home, '.local/share'),
      XDG_CACHE_HOME: path.join(this.home, '.cache'),
      XDG_STATE_HOME: path.join(this.home, '.local/state'),
      ...this.env,
    };
    const child = spawn(ENGINE_BIN, [`--profile=${this.profile}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    child.stdout.on('data', (d) => { this.output += d; });
    child.stderr.on('data', (d) => { this.output += d; });
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    this.exited = exited;
    exited.then(() => { if (this.child === child) this.child = null; });
    liveEngines.add(this);

    const deadline = Date.now() + timeoutMs;
    let gone = null;
    exited.then((r) => { gone = r; });
    while (Date.now() < deadline) {
      if (gone) throw new Error(`engine exited early (${JSON.stringify(gone)}):\n${this.output}`);
      try {
        this.cookie = await signIn(this.url, this.credential);
        if (this.cookie) return this;
      } catch { /* not listening yet */ }
      await sleep(100);
    }
    await this.stop();
    throw new Error(`engine did not answer within ${timeoutMs} ms:\n${this.output}`);
  }

  get pid() {
    return this.child?.pid ?? null;
  }

  /** Asks the engine to quit, then kills it by PID when it has not ended within `graceMs`. */
  async stop({ graceMs = 8000 } = {}) {
    const child = this.child;
    if (!child) return;
    try {
      await fetch(`${this.url}/api/v2/app/shutdown`, {
        method: 'POST', headers: this.headers(), signal: AbortSignal.timeout(2000),
      });
    } catch { /* already gone or not answering: killed below */ }
    const ended = await Promise.race([this.exited.then(() => true), sleep(graceMs).then(() => false)]);
    if (!ended) {
      try { process.kill(child.pid, 'SIGKILL'); } catch { /* ended meanwhile */ }
      await this.exited;
    }
    this.child = null;
    this.cookie = null;
    liveEngines.delete(this);
  }

  /** The headers that carry the session. */
  headers() {
    return this.cookie ? { cookie: this.cookie } : {};
  }

  /** Stops the engine and removes its temporary folders. */
  async dispose() {
    await this.stop();
    rmSync(this.tmp, { recursive: true, force: true });
  }

  async request(method, endpoint, params, body) {
    let url = `${this.url}/api/v2/${endpoint}`;
    const init = { method, headers: this.headers() };
    if (method === 'GET' && params) url += `?${new URLSearchParams(params)}`;
    if (method === 'POST') init.body = body ?? new URLSearchParams(params ?? {});
    const res = await fetch(url, init);
    const text = await res.text();
    if (!res.ok) {
      const err = new Error(`${method} ${endpoint}: HTTP ${res.status} ${text}`);
      err.status = res.status;
      throw err;
    }
    return text;
  }

  /** GET of a Web API endpoint ("torrents/info"); JSON replies are parsed, others returned as text. */
  async get(endpoint, params) {
    const text = await this.request('GET', endpoint, params);
    try { return JSON.parse(text); } catch { return text; }
  }

  /** Form-urlencoded POST of a Web API endpoint; returns the reply text. */
  post(endpoint, params) {
    return this.request('POST', endpoint, params);
  }

  /** Adds a .torrent file through torrents/add; `options` are extra form fields (savepath, paused...). */
  async addTorrentFile(file, options = {}) {
    const form = new FormData();
    form.append('torrents', new Blob([readFileSync(file)]), path.basename(file));
    for (const [k, v] of Object.entries(options)) form.append(k, String(v));
    const text = await this.request('POST', 'torrents/add', null, form);
    if (text.trim() !== 'Ok.') throw new Error(`torrents/add refused ${file}: ${text}`);
  }

  /** torrents/info as a list of records. */
  torrents(params) {
    return this.get('torrents/info', params);
  }

  /** Polls `fn` until it returns a truthy value; returns that value. */
  async waitFor(fn, { timeoutMs = 10000, intervalMs = 100, what = 'condition' } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const v = await fn();
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(intervalMs);
    }
  }
}

/** Creates an engine with a fresh profile and starts it. */
export async function startEngine(opts) {
  const engine = new Engine(opts);
  try {
    return await engine.start();
  } catch (e) {
    rmSync(engine.tmp, { recursive: true, force: true });
    throw e;
  }
}

/**
 * Writes a payload file of `size` bytes under `dir` and a .torrent for it with mktorrent.
 * Returns { file, torrent, dataDir, name }; with `dataDir` as the save path the engine finds the data
 * complete.
 */
export function makeTorrent(dir, name, { size = 64 * 1024, tracker = 'http://127.0.0.1:9/announce' } = {}) {
  const dataDir = path.join(dir, 'data');
  mkdirSync(dataDir, { recursive: true });
  const file = path.join(dataDir, name);
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + name.length) & 0xff;
  writeFileSync(file, bytes);
  const torrent = path.join(dir, `${name}.torrent`);
  if (existsSync(torrent)) rmSync(torrent);
  execFileSync('mktorrent', ['-a', tracker, '-l', '15', '-o', torrent, file], { stdio: 'ignore' });
  return { file, torrent, dataDir, name };
}

const startListeners = new Set();

/**
 * Calls `fn(engine)` whenever an engine starts, before it is up; `engine.signedIn` then resolves to its
 * new session cookie (null when the start failed). Returns the function that ends the listening.
 */
export function onEngineStart(fn) {
  startListeners.add(fn);
  return () => startListeners.delete(fn);
}

/** The session cookies of the engines on the fixed port started here that still run, as { url, cookie }. */
export function engineSessions() {
  return [...liveEngines].filter((e) => e.cookie && e.port === ENGINE_PORT).map((e) => ({ url: e.url, cookie: e.cookie }));
}

// Engines still running when the test process ends are killed by PID, so none outlives its suite.
const liveEngines = new Set();
process.on('exit', () => {
  for (const e of liveEngines) {
    if (e.child?.pid) { try { process.kill(e.child.pid, 'SIGKILL'); } catch { /* gone */ } }
  }
});
