// Kivo's folders where a second, real account can write: a data folder and a data root that a group of
// hers can write, or every account, in which she plants an engine profile that leads back into the
// folder with a program to run on every torrent, a kept-adds file and a launcher folder `bin` leading
// to a folder of hers. The account is made with useradd in this file's own namespace.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync, chownSync, copyFileSync, lchownSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync,
  rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { bencode } from '../lib/bencode.mjs';
import { dataFolderNote, engineProfile, signedIn } from '../lib/data_folder.mjs';
import { ENGINE_URL } from '../lib/engine.mjs';
import { makeHome, makeInstall, startKivo, waitFor } from '../lib/kivo.mjs';
import { makeSecondAccount } from '../lib/second_account.mjs';

const SAMPLE = path.resolve(import.meta.dirname, '../fixtures/sample-album.torrent');
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';
const KEPT_ADDS = '.kivo-pending-adds.json';

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-shared-'));
chmodSync(scratch, 0o711);
const account = makeSecondAccount(scratch);
after(() => rmSync(scratch, { recursive: true, force: true }));

// An installation folder with a blank: the desktop entries start Kivo through `bin`.
const install = makeInstall({ prefix: 'kivo e2e shared ' });
after(() => install.dispose());

/** Lets her reach `dir` through the folders from `top` down to it (as home folders often are). */
function passable(top, dir) {
  for (let d = dir; ; d = path.dirname(d)) {
    chmodSync(d, lstatSync(d).mode & 0o7777 | 0o711);
    if (d === top || d === path.dirname(d)) break;
  }
}

/** A torrent of her choosing, as a kept-adds record (a file record is added with no dialog). */
function keptRecord() {
  const torrent = bencode({ info: { length: 1, name: 'hers', 'piece length': 16384, pieces: Buffer.alloc(20, 7) } });
  return JSON.stringify([{ dataBase64: torrent.toString('base64'), kind: 'file', name: 'hers.torrent' }]);
}

/**
 * As her, in `place`: `engine-profile -> .` with settings that run `ran` on every torrent and let any
 * local client in without a login, a kept-adds file, and `bin -> hers`.
 */
function plant(place, hers, ran) {
  const conf = `[AutoRun]\nOnTorrentAdded\\Enabled=true\nOnTorrentAdded\\Program=/bin/touch ${ran}\n` +
    '[Preferences]\nWebUI\\LocalHostAuth=false\n';
  account.run('sh', ['-c', 'set -e; cd "$1"; ln -s . engine-profile; mkdir -p Kivo/config; printf %s "$2" > Kivo/config/Kivo.conf; ' +
    'printf %s "$3" > "$4"; ln -s "$5" bin', 'plant', place, conf, keptRecord(), KEPT_ADDS, hers]);
  return conf;
}

/** The programs the user's desktop entries start, as written in their Exec lines. */
function entryPrograms(home) {
  const apps = path.join(home.env.XDG_DATA_HOME, 'applications');
  return readdirSync(apps).filter((f) => f.startsWith('Kivo')).map((f) => {
    const exec = readFileSync(path.join(apps, f), 'utf8').match(/^Exec=(.*) %u$/m)[1];
    return exec.startsWith('"') ? exec.slice(1, -1).replace(/\\(.)/g, '$1') : exec;
  });
}

/**
 * Whether an account besides the user (root here, whose group holds no one else) can write `dir` or
 * swap what it leads to: a link, another's folder, o+w, or g+w of another group.
 */
function othersCanWrite(dir) {
  const st = lstatSync(dir);
  return st.isSymbolicLink() || st.uid !== process.getuid() || (st.mode & 0o002) !== 0 ||
    ((st.mode & 0o020) !== 0 && st.gid !== 0);
}

// A second start hands over a torrent of the user's: once the engine has it, any record queued
// before it (a kept one) would have reached the engine too.
async function onlyTheUsersTorrent(kivo, dir) {
  const file = path.join(dir, 'mine.torrent');
  copyFileSync(SAMPLE, file);
  const start = await kivo.secondStart([file]);
  assert.equal(start.code, 0, start.output);
  await waitFor(async () => (await kivo.home.engineApi('torrents/info')).some((t) => t.hash === SAMPLE_HASH),
    { timeoutMs: 30000, what: 'the user\'s torrent in the engine' });
  assert.deepEqual((await kivo.home.engineApi('torrents/info')).map((t) => t.hash), [SAMPLE_HASH]);
}

const GROUP_NOTE = 'other accounts of its group can write to it';
const ALL_NOTE = 'every account on this computer can write to it';

const rows = [
  { place: 'data folder', mode: 0o775, group: () => account.gid, why: GROUP_NOTE, note: GROUP_NOTE },
  { place: 'data folder', mode: 0o1777, group: () => 0, why: 'every account can write to it', note: ALL_NOTE },
  { place: 'data root', mode: 0o775, group: () => account.sharedGid, why: GROUP_NOTE, note: GROUP_NOTE },
  { place: 'data root', mode: 0o1777, group: () => 0, why: 'every account can write to it', note: ALL_NOTE },
];

let count = 0;
test('a data folder or data root another account can write is passed over, and nothing she planted in it is used', {
  skip: !account && 'needs root in a namespace of its own to make a second account',
}, async (t) => {
  for (const row of rows) {
    await t.test(`${row.place}, mode ${row.mode.toString(8)}`, async () => {
      const dir = path.join(scratch, `row-${++count}`);
      mkdirSync(dir, { mode: 0o711 });
      const hers = path.join(dir, 'hers');
      mkdirSync(hers, { mode: 0o777 });
      chownSync(hers, account.uid, account.gid);
      chmodSync(hers, 0o777);
      const ran = path.join(dir, 'ran');
      const home = makeHome();
      const isRoot = row.place === 'data root';
      const place = isRoot ? home.dataRoot : path.join(dir, 'shared');
      mkdirSync(place, { recursive: true });
      chownSync(place, 0, row.group());
      chmodSync(place, row.mode);
      passable(isRoot ? home.root : scratch, place);
      if (!isRoot) home.writeAppConfig({ dataDir: place });
      const conf = plant(place, hers, ran);
      // Where Kivo keeps its data instead: the default folder, or the relative "kivo-data" when the
      // data root itself is passed over.
      const cwd = path.join(dir, 'cwd');
      mkdirSync(cwd, { mode: 0o700 });
      const used = isRoot ? path.join(cwd, 'kivo-data') : home.dataRoot;
      const kivo = await startKivo({ home, install, cwd });
      try {
        await signedIn(kivo);
        const profile = await engineProfile(kivo);
        assert.equal(path.resolve(cwd, profile), path.join(used, 'engine-profile'));
        assert.equal(lstatSync(path.join(used, 'engine-profile')).isDirectory(), true, 'a folder of its own, no link');
        const log = kivo.logText(used);
        assert.ok(log.includes(isRoot ? `data folder ${place} is not used — ${row.why}`
          : `data dir ${place} is not usable — falling back to the default location (${row.why})`), log);
        assert.equal(await dataFolderNote(kivo), `${place} is not used: ${row.note}. Kivo keeps its data in the folder above.`);

        // The engine asks every client for its login, and runs no program of hers.
        assert.equal((await fetch(`${ENGINE_URL}/api/v2/app/version`)).status, 403);
        await onlyTheUsersTorrent(kivo, dir);
        assert.equal(readFileSync(path.join(place, 'Kivo', 'config', 'Kivo.conf'), 'utf8'), conf, 'her settings untouched');

        // No entry leads into a folder she can write.
        const programs = entryPrograms(home);
        assert.ok(programs.length > 0, 'the entries are written');
        for (const program of programs) {
          assert.equal(realpathSync(program), realpathSync(install.binary), program);
          // The installed program itself, or the launcher link: its folder and the one holding it.
          if (program === install.binary) continue;
          for (const folder of [path.dirname(program), path.dirname(path.dirname(program))]) {
            assert.equal(othersCanWrite(folder), false, `${program} is reached through ${folder}`);
          }
        }
        assert.deepEqual(readdirSync(hers), [], 'nothing made in her folder');
      } finally {
        await kivo.stop();
        home.dispose();
      }
      assert.throws(() => lstatSync(ran), 'her program never ran');
    });
  }
});

test('a kept-adds file of another account in the user\'s own data root adds nothing', {
  skip: !account && 'needs root in a namespace of its own to make a second account',
}, async () => {
  const dir = path.join(scratch, 'kept');
  mkdirSync(dir, { mode: 0o711 });
  const home = makeHome();
  mkdirSync(home.dataRoot, { recursive: true, mode: 0o700 });
  // Left from a time the folder was shared: hers, in the place of the user's own.
  const kept = path.join(home.dataRoot, KEPT_ADDS);
  writeFileSync(kept, keptRecord(), { mode: 0o600 });
  lchownSync(kept, account.uid, account.gid);
  const kivo = await startKivo({ home, install });
  try {
    await signedIn(kivo);
    assert.ok(kivo.logText().includes(`torrents kept by the last run are lost: ${kept}: it belongs to another account`), kivo.logText());
    await onlyTheUsersTorrent(kivo, dir);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});

test('the user\'s own folders that only a group of the user alone can write are used', {
  skip: process.getuid?.() !== 0 && 'needs root to give folders to root\'s group',
}, async (t) => {
  for (const place of ['data folder', 'data root']) {
    await t.test(place, async () => {
      const home = makeHome();
      const isRoot = place === 'data root';
      const folder = isRoot ? home.dataRoot : path.join(mkdtempSync(path.join(scratch, 'own-')), 'shared');
      mkdirSync(folder, { recursive: true });
      chownSync(folder, process.getuid(), 0);
      chmodSync(folder, 0o775);
      if (!isRoot) home.writeAppConfig({ dataDir: folder });
      const kivo = await startKivo({ home, install });
      try {
        await signedIn(kivo);
        assert.equal(await engineProfile(kivo), path.join(folder, 'engine-profile'));
        assert.equal(await kivo.session.execute('return window.__KIVO_DATADIR__'), folder);
        assert.equal(await dataFolderNote(kivo), null);
        // The launcher link is made in the data root's own `bin`.
        const programs = entryPrograms(home);
        assert.ok(programs.length > 0);
        for (const program of programs) assert.equal(program, path.join(home.dataRoot, 'bin', 'kivo'));
        assert.equal(realpathSync(programs[0]), realpathSync(install.binary));
      } finally {
        await kivo.stop();
        home.dispose();
      }
    });
  }
});
