// Torrents in every state the engine can be put in without peers, for tests that look at how the
// list shows each state: stopped, done, seeding, stalled, downloading, queued, waiting for metadata,
// errored, with missing files; `holdChecking` and `holdMoving` add the two passing states.
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { bencode } from './bencode.mjs';
import { makeTorrent } from './engine.mjs';

/** The state each torrent of `putInEveryState` settles in, by name (engine 4.5 names). */
export const SETTLED = {
  'stopped-ibis.bin': ['pausedDL', 'stoppedDL'],
  'done-heron.bin': ['pausedUP', 'stoppedUP'],
  'seeding-egret.bin': ['forcedUP'],
  'idle-crane.bin': ['stalledUP'],
  'fetching-swift.bin': ['forcedDL'],
  'stalled-wren.bin': ['stalledDL'],
  'queued-finch.bin': ['queuedDL'],
  'metadata-lark': ['forcedMetaDL'],
  'error-rail.bin': ['error'],
  'missing-stilt.bin': ['missingFiles'],
};

const MAGNET = 'magnet:?xt=urn:btih:1a2b3c4d5e6f1a2b3c4d5e6f1a2b3c4d5e6f1a2b&dn=metadata-lark&tr=udp%3A%2F%2F127.0.0.1%3A9%2Fannounce';

const byName = async (engine) => Object.fromEntries((await engine.torrents()).map((t) => [t.name, t]));

async function settle(engine, names, what) {
  return engine.waitFor(async () => {
    const all = await byName(engine);
    return names.every((n) => SETTLED[n].includes(all[n]?.state)) && all;
  }, { timeoutMs: 60000, what, intervalMs: 250 });
}

/**
 * Puts the engine's torrents in every settled state. Restarts the engine once (a torrent's files
 * are missing only to an engine that had them before it started). Returns the hashes by name.
 */
export async function putInEveryState(engine, dir) {
  // One download slot: the second plain download waits in the queue.
  await engine.post('app/setPreferences', {
    json: JSON.stringify({ queueing_enabled: true, max_active_downloads: 1, max_active_uploads: 10, max_active_torrents: 20 }),
  });
  const made = (name, options) => makeTorrent(path.join(dir, name), name, options);
  const empty = (name) => {
    const m = made(name);
    rmSync(m.file);
    return m;
  };
  for (const name of ['done-heron.bin', 'seeding-egret.bin', 'idle-crane.bin', 'missing-stilt.bin']) {
    const m = made(name);
    await engine.addTorrentFile(m.torrent, { savepath: m.dataDir });
  }
  await engine.addTorrentFile(empty('stopped-ibis.bin').torrent, { paused: 'true' });
  for (const name of ['stalled-wren.bin', 'queued-finch.bin', 'fetching-swift.bin']) {
    await engine.addTorrentFile(empty(name).torrent);
  }
  await engine.post('torrents/add', { urls: MAGNET });
  // A file where the torrent's folder should be: its files can neither be read nor made.
  const rail = made('error-rail.bin');
  const blocked = path.join(dir, 'error-rail.bin', 'not-a-folder');
  writeFileSync(blocked, 'x');
  await engine.addTorrentFile(rail.torrent, { savepath: blocked });

  const hashes = {};
  await engine.waitFor(async () => {
    const all = await byName(engine);
    for (const name of Object.keys(SETTLED)) if (all[name]) hashes[name] = all[name].hash;
    return Object.keys(hashes).length === Object.keys(SETTLED).length;
  }, { timeoutMs: 30000, what: 'every torrent listed' });
  const seeds = ['done-heron.bin', 'seeding-egret.bin', 'idle-crane.bin', 'missing-stilt.bin'];
  await engine.waitFor(async () => {
    const all = await byName(engine);
    return seeds.every((n) => all[n].progress === 1 && ['stalledUP', 'uploading'].includes(all[n].state));
  }, { timeoutMs: 60000, what: 'the complete torrents seeding' });
  await engine.post('torrents/pause', { hashes: hashes['done-heron.bin'] });
  await engine.post('torrents/setForceStart', { hashes: [hashes['seeding-egret.bin'], hashes['fetching-swift.bin'], hashes['metadata-lark']].join('|'), value: 'true' });

  await engine.stop();
  rmSync(path.join(dir, 'missing-stilt.bin', 'data', 'missing-stilt.bin'));
  await engine.start();
  await settle(engine, Object.keys(SETTLED), 'every torrent in its state');
  return hashes;
}

/**
 * A torrent of `gib` GiB of zeros whose data is there, so that the engine checks it for a while (the
 * file is sparse: it takes no room). Returns its name; the engine lists it as checking.
 */
export async function holdChecking(engine, dir, gib = 16) {
  const name = 'checking-plover.bin';
  const folder = mkdtempSync(path.join(dir, 'checking-'));
  const pieceLength = 16 * 1024 * 1024;
  const length = gib * 1024 * 1024 * 1024;
  const file = path.join(folder, name);
  writeFileSync(file, '');
  truncateSync(file, length);
  const zero = createHash('sha1').update(Buffer.alloc(pieceLength)).digest();
  const pieces = Buffer.concat(Array.from({ length: length / pieceLength }, () => zero));
  const torrent = path.join(folder, `${name}.torrent`);
  writeFileSync(torrent, bencode({ announce: 'http://127.0.0.1:9/announce', info: { length, name, 'piece length': pieceLength, pieces } }));
  await engine.addTorrentFile(torrent, { savepath: folder });
  await engine.waitFor(async () => (await byName(engine))[name]?.state?.startsWith('checking'), { timeoutMs: 30000, what: 'the large torrent checking' });
  return name;
}

/**
 * Moves a torrent of `mib` MiB between two file systems (the private /tmp and `elsewhere` on disk),
 * so that the move copies; resolves once the engine lists it as moving. Call again to move it back.
 */
export async function startMoving(engine, torrent, elsewhere) {
  mkdirSync(elsewhere, { recursive: true });
  const [t] = await engine.torrents({ hashes: torrent.hash });
  const to = t.save_path.replace(/\/$/, '') === torrent.home ? elsewhere : torrent.home;
  await engine.post('torrents/setLocation', { hashes: torrent.hash, location: to });
  return engine.waitFor(async () => (await engine.torrents({ hashes: torrent.hash }))[0]?.state === 'moving', {
    timeoutMs: 10000, intervalMs: 20, what: 'the torrent moving',
  });
}

/** Adds a complete torrent of `mib` MiB to move with `startMoving`; resolves once it seeds. */
export async function movable(engine, dir, mib = 256) {
  const name = 'moving-godwit.bin';
  const m = makeTorrent(path.join(dir, 'moving'), name, { size: mib * 1024 * 1024 });
  await engine.addTorrentFile(m.torrent, { savepath: m.dataDir });
  const t = await engine.waitFor(async () => {
    const found = (await byName(engine))[name];
    return found && found.progress === 1 && found;
  }, { timeoutMs: 120000, what: 'the torrent to move seeding' });
  return { name, hash: t.hash, home: m.dataDir };
}
