// A second engine for the magnet tests: it seeds torrents made here to the engine under test over
// loopback. Its Web UI listens on a free port of its own (never 8384) with its own profile, and its
// torrent port differs from the other engine's.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ENGINE_BIN, engineConfig, newCredential, signIn } from '../lib/engine.mjs';


const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Settings that keep an engine to loopback peers named by hand: no DHT, LSD or PeX. */
export function peerSettings(torrentPort) {
  return {
    BitTorrent: {
      'Session\\Port': torrentPort,
      'Session\\AnonymousModeEnabled': 'false',
    },
  };
}

/** Writes the files { relative path: size } under `root` with deterministic bytes; returns { path: Buffer }. */
export function writeFiles(root, sizes) {
  const files = {};
  let n = 0;
  for (const [rel, size] of Object.entries(sizes)) {
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 131 + n * 17 + (i >> 11)) & 0xff;
    n++;
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), bytes);
    files[rel] = bytes;
  }
  return files;
}

export class Seeder {
  constructor({ torrentPort, webPort }) {
    this.tmp = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-seeder-'));
    this.profile = path.join(this.tmp, 'profile');
    this.data = path.join(this.tmp, 'data');
    this.home = path.join(this.tmp, 'home');
    this.torrentPort = torrentPort;
    this.url = `http://127.0.0.1:${webPort}`;
    this.output = '';
    this.credential = newCredential();
    this.cookie = null;
    for (const d of [this.profile, this.data, this.home]) mkdirSync(d, { recursive: true });
    const conf = path.join(this.profile, 'qBittorrent', 'config');
    mkdirSync(conf, { recursive: true });
    const settings = peerSettings(torrentPort);
    settings.Preferences = { 'WebUI\\Port': webPort, 'WebUI\\AlternativeUIEnabled': 'false', 'WebUI\\RootFolder': null };
    writeFileSync(path.join(conf, 'qBittorrent.conf'), engineConfig({ webui: '', downloadDir: this.data, credential: this.credential, extra: settings }));
  }

  async start() {
    const home = this.home;
    const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: `${home}/.config`, XDG_DATA_HOME: `${home}/.local/share`,
      XDG_CACHE_HOME: `${home}/.cache`, XDG_STATE_HOME: `${home}/.local/state` };
    this.child = spawn(ENGINE_BIN, [`--profile=${this.profile}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (d) => { this.output += d; });
    this.child.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((r) => this.child.once('exit', r));
    for (let i = 0; i < 200; i++) {
      try {
        this.cookie = await signIn(this.url, this.credential);
        if (this.cookie) return this;
      } catch { /* not yet */ }
      await sleep(100);
    }
    throw new Error(`seeder did not start:\n${this.output}`);
  }

  async api(endpoint, form) {
    const headers = { cookie: this.cookie };
    const res = await fetch(`${this.url}/api/v2/${endpoint}`, form ? { method: 'POST', body: form, headers } : { headers });
    const text = await res.text();
    if (!res.ok) throw new Error(`seeder ${endpoint}: HTTP ${res.status} ${text}`);
    try { return JSON.parse(text); } catch { return text; }
  }

  /**
   * Writes a folder `name` with the files { relative path: size } (deterministic bytes), makes a
   * torrent of it, seeds it, and returns { name, hash, torrent, files: { path: Buffer } }.
   */
  async seed(name, sizes) {
    const root = path.join(this.data, name);
    const files = writeFiles(root, sizes);
    const torrent = path.join(this.tmp, `${name}.torrent`);
    execFileSync('mktorrent', ['-d', '-l', '16', '-o', torrent, root], { stdio: 'ignore' });
    const form = new FormData();
    form.append('torrents', new Blob([readFileSync(torrent)]), `${name}.torrent`);
    form.append('savepath', this.data);
    if ((await this.api('torrents/add', form)).trim() !== 'Ok.') throw new Error(`seeder refused ${name}`);
    let info;
    for (let i = 0; i < 300 && !info; i++) {
      const list = await this.api('torrents/info');
      info = list.find((t) => t.name === name && t.progress === 1 && /UP$|^uploading$/.test(t.state));
      if (!info) await sleep(100);
    }
    if (!info) throw new Error(`seeder never finished checking ${name}`);
    return { name, hash: info.hash, torrent, files };
  }

  /** A magnet link of a seeded torrent; with `peer` it names this seeder as its peer. */
  magnet(hash, name, { peer = true } = {}) {
    const link = `magnet:?xt=urn:btih:${hash}&dn=${encodeURIComponent(name)}`;
    return peer ? `${link}&x.pe=127.0.0.1:${this.torrentPort}` : link;
  }

  async dispose() {
    if (this.child && this.child.exitCode === null) {
      try {
        await fetch(`${this.url}/api/v2/app/shutdown`, {
          method: 'POST', headers: { cookie: this.cookie }, signal: AbortSignal.timeout(2000),
        });
      } catch { /* gone */ }
      const ended = await Promise.race([this.exited.then(() => true), sleep(8000).then(() => false)]);
      if (!ended) { try { process.kill(this.child.pid, 'SIGKILL'); } catch { /* gone */ } await this.exited; }
    }
    rmSync(this.tmp, { recursive: true, force: true });
  }
}
