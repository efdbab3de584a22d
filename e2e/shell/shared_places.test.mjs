// Kivo's folders where a second, real account can write: a data folder and a data root that a group of
// hers can write, or every account, in which she plants an engine profile that leads back into the
// folder with a program to run on every torrent, a kept-adds file and a launcher folder `bin` leading
// to a folder of hers; a data folder of the user's in a folder she can write (which she swaps for one
// of hers as the engine starts) or reached through a link to her folder; a passed-over data root with
// her `logs`, `webview` and a `kivo-data` in the folder Kivo starts from. The account is made with
// useradd in this file's own namespace.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync, chownSync, copyFileSync, lchownSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync,
  rmSync, symlinkSync, writeFileSync,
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
const OWNER_NOTE = 'it belongs to another account';

/** A folder made as root with the given group and mode. */
function folder(dir, group, mode) {
  mkdirSync(dir, { recursive: true });
  chownSync(dir, 0, group);
  chmodSync(dir, mode);
  return dir;
}

/** Her own folder, 0777. */
function hersOpen(dir) {
  mkdirSync(dir, { mode: 0o777 });
  chownSync(dir, account.uid, account.gid);
  chmodSync(dir, 0o777);
  return dir;
}

/**
 * As her, in the background: waits for an engine started on `wanted` and swaps the folder `vdata`
 * for a folder of hers at that moment (renames it away, puts `evil` in its place), as one who can
 * write the folder above would; writes `swapped` beside when it did. Ends after 120 s at most.
 */
function swapAtEngineStart(parent, wanted) {
  const script = 'end=$(($(date +%s) + 120)); while [ "$(date +%s)" -lt "$end" ]; do ' +
    'if grep -qasF -- "--profile=$2" /proc/[0-9]*/cmdline; then ' +
    'mv "$1/vdata" "$1/gone" && mv "$1/evil" "$1/vdata" && : > "$1/swapped"; exit 0; fi; sleep 0.005; done';
  return account.spawn('sh', ['-c', script, 'swap', parent, wanted]);
}

// Each row: where the user's data would be (a configured data folder, or the data root), what makes
// it another account's to swap, and the folder that is passed over for it.
const folderRows = [
  {
    what: 'a data folder her group can write (0775)',
    make: (dir) => { const f = folder(path.join(dir, 'shared'), account.gid, 0o775); return { place: f, refused: f, plantIn: f }; },
    why: GROUP_NOTE, note: GROUP_NOTE,
  },
  {
    what: 'a data folder every account can write (1777)',
    make: (dir) => { const f = folder(path.join(dir, 'shared'), 0, 0o1777); return { place: f, refused: f, plantIn: f }; },
    why: 'every account can write to it', note: ALL_NOTE,
  },
  {
    what: 'the user\'s own 0700 data folder in her folder (0777), which she swaps at the engine\'s start',
    make: (dir) => {
      const p = hersOpen(path.join(dir, 'p'));
      return { place: folder(path.join(p, 'vdata'), 0, 0o700), refused: p, swapIn: p };
    },
    why: 'it belongs to another account', note: OWNER_NOTE,
  },
  {
    what: 'the user\'s own 0700 data folder in a root:share 2775 folder of a group both belong to, swapped at the engine\'s start',
    make: (dir) => {
      const p = folder(path.join(dir, 'project'), account.sharedGid, 0o2775);
      return { place: folder(path.join(p, 'vdata'), 0, 0o700), refused: p, swapIn: p };
    },
    why: GROUP_NOTE, note: GROUP_NOTE,
  },
  {
    what: 'the user\'s own 0700 data folder reached through a link to her folder',
    make: (dir) => {
      const p = hersOpen(path.join(dir, 'hers-p'));
      folder(path.join(p, 'vdata'), 0, 0o700);
      symlinkSync(p, path.join(dir, 'via'));
      return { place: path.join(dir, 'via', 'vdata'), refused: p };
    },
    why: 'it belongs to another account', note: OWNER_NOTE,
  },
  {
    what: 'a data folder of the user\'s that an empty group, not the user\'s own, can write',
    make: (dir) => { const f = folder(path.join(dir, 'empty'), account.emptyGid, 0o775); return { place: f, refused: f }; },
    why: GROUP_NOTE, note: GROUP_NOTE,
  },
];

let count = 0;
test('a data folder another account can write or swap, itself or through a folder above it, is passed over, and nothing she planted is used', {
  skip: !account && 'needs root in a namespace of its own to make a second account',
}, async (t) => {
  for (const row of folderRows) {
    await t.test(row.what, async () => {
      const dir = path.join(scratch, `row-${++count}`);
      mkdirSync(dir, { mode: 0o711 });
      const hers = path.join(dir, 'hers');
      hersOpen(hers);
      const ran = path.join(dir, 'ran');
      const home = makeHome();
      const { place, refused, plantIn, swapIn } = row.make(dir);
      passable(scratch, refused);
      if (plantIn) passable(scratch, plantIn);
      home.writeAppConfig({ dataDir: place });
      const conf = plantIn ? plant(plantIn, hers, ran) : null;
      let swapper = null;
      if (swapIn) {
        const evil = path.join(swapIn, 'evil');
        account.run('mkdir', [evil]);
        plant(evil, hers, ran);
        swapper = swapAtEngineStart(swapIn, path.join(place, 'engine-profile'));
      }
      const kivo = await startKivo({ home, install });
      try {
        await signedIn(kivo);
        assert.equal(await engineProfile(kivo), path.join(home.dataRoot, 'engine-profile'));
        const log = kivo.logText();
        const named = refused === place ? '' : `${refused}: `;
        assert.ok(log.includes(`data dir ${place} is not usable — falling back to the default location (${named}${row.why})`), log);
        assert.equal(await dataFolderNote(kivo), `${refused} is not used: ${row.note}. Kivo keeps its data in the folder above.`);

        // The engine asks every client for its login, and runs no program of hers.
        assert.equal((await fetch(`${ENGINE_URL}/api/v2/app/version`)).status, 403);
        await onlyTheUsersTorrent(kivo, dir);
        if (conf) assert.equal(readFileSync(path.join(plantIn, 'Kivo', 'config', 'Kivo.conf'), 'utf8'), conf, 'her settings untouched');
        if (swapIn) {
          assert.throws(() => lstatSync(path.join(swapIn, 'swapped')), 'no engine started in the folder she could swap');
          assert.deepEqual(readdirSync(place), [], 'nothing written in the folder passed over');
        }

        // No entry leads into a folder she can write.
        const programs = entryPrograms(home);
        assert.ok(programs.length > 0, 'the entries are written');
        for (const program of programs) {
          assert.equal(realpathSync(program), realpathSync(install.binary), program);
          if (program === install.binary) continue;
          for (const f of [path.dirname(program), path.dirname(path.dirname(program))]) {
            assert.equal(othersCanWrite(f), false, `${program} is reached through ${f}`);
          }
        }
        assert.deepEqual(readdirSync(hers), [], 'nothing made in her folder');
      } finally {
        if (swapper) swapper.kill('SIGKILL');
        await kivo.stop();
        home.dispose();
      }
      assert.throws(() => lstatSync(ran), 'her program never ran');
    });
  }
});

const rootRows = [
  { mode: 0o775, group: () => account.sharedGid, note: GROUP_NOTE },
  { mode: 0o1777, group: () => 0, note: ALL_NOTE },
];

test('with the data root passed over Kivo starts no engine, in the folder it was started from neither, and shows why', {
  skip: !account && 'needs root in a namespace of its own to make a second account',
}, async (t) => {
  for (const row of rootRows) {
    await t.test(`a data root of mode ${row.mode.toString(8)}`, async () => {
      const dir = path.join(scratch, `row-${++count}`);
      mkdirSync(dir, { mode: 0o711 });
      const hers = hersOpen(path.join(dir, 'hers'));
      const ran = path.join(dir, 'ran');
      const home = makeHome();
      const root = folder(home.dataRoot, row.group(), row.mode);
      passable(home.root, root);
      plant(root, hers, ran);
      // Her logs and web-view folders in the root, and her own kivo-data in her folder, where Kivo starts.
      account.run('mkdir', ['-m', '777', path.join(root, 'logs'), path.join(root, 'webview')]);
      const cwd = hersOpen(path.join(dir, 'her-cwd'));
      account.run('mkdir', [path.join(cwd, 'kivo-data')]);
      plant(path.join(cwd, 'kivo-data'), hers, ran);
      const before = snapshot(cwd);
      const kivo = await startKivo({ home, install, cwd });
      try {
        const page = await waitFor(async () => {
          const url = await kivo.session.url();
          return url.startsWith('data:') && decodeURIComponent(url).includes('data-refusal') ? decodeURIComponent(url) : null;
        }, { timeoutMs: 30000, what: 'the refusal page' });
        assert.ok(page.includes(`<code>${root}</code> is not used: ${row.note}.`), page);
        assert.ok(page.includes('chmod go-w'), 'what the user can do');
        assert.ok(kivo.output.includes(`the log file ${path.join(root, 'logs', 'Kivo.log')} is not written`), kivo.output);
        // No engine, so nothing of hers is driven or read; her folders get nothing.
        await new Promise((r) => setTimeout(r, 3000));
        assert.deepEqual(kivo.enginePids(), []);
        await assert.rejects(fetch(`${ENGINE_URL}/api/v2/app/version`));
        assert.deepEqual(readdirSync(path.join(root, 'logs')), []);
        assert.deepEqual(readdirSync(path.join(root, 'webview')), []);
        assert.deepEqual(snapshot(cwd), before, 'nothing made or changed in the folder Kivo started in');
        assert.deepEqual(readdirSync(hers), []);
      } finally {
        await kivo.stop();
        home.dispose();
      }
      assert.throws(() => lstatSync(ran), 'her program never ran');
    });
  }
});

/** Every entry under `dir` with its mode and size. */
function snapshot(dir) {
  const out = {};
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      const st = lstatSync(p);
      out[path.relative(dir, p)] = `${st.mode.toString(8)} ${st.size}`;
      if (st.isDirectory()) walk(p);
    }
  };
  walk(dir);
  return out;
}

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
