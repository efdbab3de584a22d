// A second engine for the magnet and creator tests: it seeds torrents made here to the engine under
// test over loopback. Its Web UI listens on a free port of its own (never 8384) with its own profile,
// and its torrent port differs from the other engine's.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Engine } from './engine.mjs';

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
    const settings = peerSettings(torrentPort);
    // The engine's own Web UI: the seeder serves no page.
    settings.Preferences = { 'WebUI\\AlternativeUIEnabled': 'false', 'WebUI\\RootFolder': null };
    this.engine = new Engine({ port: webPort, webui: '', settings });
    this.torrentPort = torrentPort;
    this.url = this.engine.url;
    this.tmp = this.engine.tmp;
    this.data = this.engine.downloadDir;
  }

  async start() {
    await this.engine.start();
    return this;
  }

  /** A Web API call: a POST of `form` when given, else a GET; JSON replies are parsed. */
  async api(endpoint, form) {
    if (!form) return this.engine.get(endpoint);
    const text = await this.engine.request('POST', endpoint, null, form);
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
    await this.engine.addTorrentFile(torrent, { savepath: this.data });
    const info = await this.engine.waitFor(
      async () => (await this.engine.torrents()).find((t) => t.name === name && t.progress === 1 && /UP$|^uploading$/.test(t.state)),
      { timeoutMs: 30000, what: `the seeder to finish checking ${name}` },
    );
    return { name, hash: info.hash, torrent, files };
  }

  /** A magnet link of a seeded torrent; with `peer` it names this seeder as its peer. */
  magnet(hash, name, { peer = true } = {}) {
    const link = `magnet:?xt=urn:btih:${hash}&dn=${encodeURIComponent(name)}`;
    return peer ? `${link}&x.pe=127.0.0.1:${this.torrentPort}` : link;
  }

  dispose() {
    return this.engine.dispose();
  }
}
