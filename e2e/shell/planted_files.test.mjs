// What another account, or a damaged disk, can leave where Kivo keeps its files: engine settings that
// cannot be merged, a data folder that is not the user's alone, links and FIFOs at the places of Kivo's
// own files. The real kivo in its window with the real engine; "another account" is nobody (65534).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync, existsSync, lchownSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
  symlinkSync, writeFileSync,
} from 'node:fs';
import { execFileSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { dataFolderNote, engineProfile, signedIn } from '../lib/data_folder.mjs';
import { signIn } from '../lib/engine.mjs';
import { ENGINE_LOGIN_FILE, makeHome, startKivo, waitFor } from '../lib/kivo.mjs';

const NOBODY = 65534;
const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-planted-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

let rows = 0;
/** A fresh folder of the test's own (mode 0700) for one row. */
function rowDir() {
  const dir = path.join(scratch, `row-${++rows}`);
  mkdirSync(dir, { mode: 0o700 });
  return dir;
}

/** A file of the user's that nothing may write: its path and its text. */
function victim(dir) {
  const file = path.join(dir, 'precious.txt');
  writeFileSync(file, 'the user\'s own text\n');
  return file;
}

const PRECIOUS = 'the user\'s own text\n';

function chownTree(p, uid) {
  lchownSync(p, uid, uid);
  if (lstatSync(p).isDirectory()) for (const e of readdirSync(p)) chownTree(path.join(p, e), uid);
}

/** Every entry under `dir` with its kind, owner, mode and content or link target. */
function snapshot(dir) {
  const out = {};
  const walk = (p) => {
    const st = lstatSync(p);
    const rel = path.relative(dir, p) || '.';
    const entry = { uid: st.uid, mode: st.mode };
    if (st.isSymbolicLink()) entry.link = readlinkSync(p);
    else if (st.isFile()) entry.text = readFileSync(p, 'latin1');
    out[rel] = entry;
    if (st.isDirectory()) for (const e of readdirSync(p).sort()) walk(path.join(p, e));
  };
  walk(dir);
  return out;
}

/** Signs in with the login file at `file` and asks the engine for its version. */
async function loginWorks(file) {
  const login = JSON.parse(readFileSync(file, 'utf8'));
  const cookie = await signIn(login.url, login, { timeoutMs: 30000 });
  assert.ok(cookie, `the login in ${file} signs in`);
  const res = await fetch(`${login.url}/api/v2/app/version`, { headers: { cookie } });
  assert.equal(res.status, 200);
}

const ENGINE_FILE = ['qBittorrent', 'config', 'qBittorrent.conf'];

test('engine settings that Kivo cannot merge: the window still signs in, the user\'s settings are kept, the log names the file', async (t) => {
  const cases = [
    {
      what: 'a line that is not UTF-8',
      bytes: Buffer.concat([Buffer.from('[BitTorrent]\nSession\\DefaultSavePath=/srv/films\n[Preferences]\nGeneral\\Locale='),
        Buffer.from([0xff, 0xfe]), Buffer.from('\n')]),
      logged: /Kivo\.conf: 1 line is not UTF-8 text and kept as it is/,
      kept: async (profile, home) => {
        // The engine started on the merged file with the user's other setting (it rewrites its file
        // as it likes while it runs, so the engine is asked rather than the file read).
        const prefs = await home.engineApi('app/preferences');
        assert.equal(prefs.save_path.replace(/\/$/, ''), '/srv/films');
        assert.equal(existsSync(path.join(profile, 'Kivo', 'config', 'Kivo.conf.unreadable')), false);
      },
    },
    {
      what: 'a file that is no text at all',
      bytes: Buffer.from('[Preferences]\0\x01\x02WebUI\\Port=1\n\0', 'latin1'),
      logged: /Kivo\.conf is not a text file; it is kept beside as Kivo\.conf\.unreadable and written anew/,
      kept: async (profile, home, bytes) => {
        const kept = path.join(profile, 'Kivo', 'config', 'Kivo.conf.unreadable');
        assert.equal(lstatSync(kept).isFile(), true, 'a copy, not a link to the file the engine replaced');
        assert.deepEqual(readFileSync(kept), bytes);
        assert.equal(lstatSync(kept).mode & 0o777, 0o600);
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const home = makeHome();
      // As an earlier start leaves the profile: the engine's own file, and Kivo's a link to it.
      const profile = path.join(home.dataRoot, 'engine-profile');
      mkdirSync(path.join(profile, 'Kivo', 'config'), { recursive: true });
      mkdirSync(path.join(profile, ...ENGINE_FILE.slice(0, -1)), { recursive: true });
      writeFileSync(path.join(profile, ...ENGINE_FILE), c.bytes);
      symlinkSync('../../qBittorrent/config/qBittorrent.conf', path.join(profile, 'Kivo', 'config', 'Kivo.conf'));
      const kivo = await startKivo({ home });
      try {
        await signedIn(kivo);
        await loginWorks(path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE));
        assert.match(kivo.logText(), c.logged);
        assert.ok(kivo.logText().includes(path.join(profile, 'Kivo', 'config', 'Kivo.conf')), 'the log names the file');
        await c.kept(profile, home, c.bytes);
      } finally {
        await kivo.stop();
        home.dispose();
      }
    });
  }
});

// An engine profile planted there holds settings the engine would adopt (a program to run on every
// added torrent); a link at the write probe's place would have the probe write through it.
function plantedDataFolder(dir) {
  const shared = path.join(dir, 'shared');
  mkdirSync(path.join(shared, 'engine-profile', 'Kivo', 'config'), { recursive: true });
  writeFileSync(path.join(shared, 'engine-profile', 'Kivo', 'config', 'Kivo.conf'),
    `[AutoRun]\nOnTorrentAdded\\Enabled=true\nOnTorrentAdded\\Program=/bin/touch ${path.join(dir, 'ran')}\n`);
  symlinkSync(victim(dir), path.join(shared, '.kivo-write-test'));
  return shared;
}

test('a data folder that is not the user\'s alone is passed over before anything is written in it; the log and the settings say why', async (t) => {
  const cases = [
    {
      what: 'every account can write to it',
      make: (dir) => {
        const shared = plantedDataFolder(dir);
        chmodSync(shared, 0o777);
        return { configured: shared, refused: shared };
      },
      why: 'every account can write to it',
      note: 'every account on this computer can write to it',
    },
    {
      what: 'it belongs to another account',
      make: (dir) => {
        const shared = plantedDataFolder(dir);
        chownTree(shared, NOBODY);
        return { configured: shared, refused: shared };
      },
      why: 'it belongs to another account',
      note: 'it belongs to another account',
    },
    {
      what: 'the engine profile in it belongs to another account',
      make: (dir) => {
        const shared = plantedDataFolder(dir);
        chmodSync(shared, 0o700);
        chownTree(path.join(shared, 'engine-profile'), NOBODY);
        return { configured: shared, refused: path.join(shared, 'engine-profile') };
      },
      why: 'it belongs to another account',
      note: 'it belongs to another account',
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const dir = rowDir();
      const { configured, refused } = c.make(dir);
      const before = snapshot(dir);
      const home = makeHome();
      home.writeAppConfig({ dataDir: configured });
      const kivo = await startKivo({ home });
      try {
        await signedIn(kivo);
        assert.equal(await engineProfile(kivo), path.join(home.dataRoot, 'engine-profile'));
        assert.ok(kivo.logText().includes(`data dir ${configured} is not usable — falling back to the default location (${c.why})`),
          kivo.logText());
        assert.equal(await dataFolderNote(kivo),
          `${refused} is not used: ${c.note}. Kivo keeps its data in the folder above.`);
        assert.equal(await kivo.session.execute('return document.querySelector("[data-data-dir]").textContent'), home.dataRoot);
        // A torrent added now runs no program of the planted profile.
        const form = new FormData();
        form.append('urls', `magnet:?xt=urn:btih:${'c'.repeat(40)}&dn=planted`);
        await home.engineApi('torrents/add', { method: 'POST', body: form });
        await waitFor(async () => (await home.engineApi('torrents/info')).length === 1, { what: 'the added torrent' });
      } finally {
        await kivo.stop();
        home.dispose();
      }
      assert.deepEqual(snapshot(dir), before, 'nothing in or beside the folder changed');
    });
  }
});

test('nothing planted at the places of Kivo\'s own files is followed or waited on', async (t) => {
  const cases = [
    {
      what: 'a link at the write probe\'s place, and a runtime folder that others can enter holding a link at the login\'s place',
      make: (dir, home) => {
        const own = path.join(dir, 'own');
        mkdirSync(own, { mode: 0o700 });
        symlinkSync(victim(dir), path.join(own, '.kivo-write-test'));
        chmodSync(home.env.XDG_RUNTIME_DIR, 0o755);
        symlinkSync(path.join(dir, 'precious.txt'), path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE));
        home.writeAppConfig({ dataDir: own });
        return { dataDir: own, login: path.join(own, ENGINE_LOGIN_FILE), runtimeLink: true };
      },
    },
    {
      what: 'a FIFO at the write probe\'s place, and a runtime folder of another account',
      make: (dir, home) => {
        const own = path.join(dir, 'own');
        mkdirSync(own, { mode: 0o700 });
        execFileSync('mkfifo', [path.join(own, '.kivo-write-test')]);
        victim(dir);
        lchownSync(home.env.XDG_RUNTIME_DIR, NOBODY, NOBODY);
        home.writeAppConfig({ dataDir: own });
        return { dataDir: own, login: path.join(own, ENGINE_LOGIN_FILE) };
      },
    },
    {
      what: 'a link at the login\'s place in the user\'s own closed runtime folder',
      make: (dir, home) => {
        symlinkSync(victim(dir), path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE));
        return { dataDir: home.dataRoot, login: path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE) };
      },
    },
    {
      what: 'a link at the login\'s place in the data folder, with no runtime folder',
      env: { XDG_RUNTIME_DIR: '' },
      make: (dir, home) => {
        mkdirSync(home.dataRoot, { recursive: true, mode: 0o700 });
        symlinkSync(victim(dir), path.join(home.dataRoot, ENGINE_LOGIN_FILE));
        return { dataDir: home.dataRoot, login: path.join(home.dataRoot, ENGINE_LOGIN_FILE) };
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const dir = rowDir();
      const home = makeHome();
      const expected = c.make(dir, home);
      const kivo = await startKivo({ home, env: c.env });
      try {
        await signedIn(kivo);
        assert.equal(await engineProfile(kivo), path.join(expected.dataDir, 'engine-profile'));
        assert.equal(readFileSync(path.join(dir, 'precious.txt'), 'utf8'), PRECIOUS, 'the link\'s target is untouched');
        const login = lstatSync(expected.login);
        assert.equal(login.isFile(), true, `${expected.login} is a file of its own`);
        assert.equal(login.mode & 0o777, 0o600);
        await loginWorks(expected.login);
        if (expected.runtimeLink) {
          assert.equal(readlinkSync(path.join(home.env.XDG_RUNTIME_DIR, ENGINE_LOGIN_FILE)), path.join(dir, 'precious.txt'));
        }
        assert.equal(existsSync(path.join(expected.dataDir, '.kivo-write-test')), false, 'the probe removed what stood at its place');
      } finally {
        await kivo.stop();
        home.dispose();
      }
    });
  }
});

test('a settings file nested ten thousand levels deep is read as unreadable and set aside at the next save', async () => {
  const home = makeHome();
  mkdirSync(home.dataRoot, { recursive: true });
  // 20 KB that a full layout would write back as some 200 MB.
  const deep = `{"dataDir":"/nowhere","deep":${'['.repeat(10000)}${']'.repeat(10000)}}`;
  const file = path.join(home.dataRoot, 'kivo-config.json');
  writeFileSync(file, deep);
  const kivo = await startKivo({ home });
  try {
    await signedIn(kivo);
    assert.equal(await kivo.session.execute('return window.__KIVO_DATADIR__'), home.dataRoot);
    await kivo.sendCommands('kivo-setstartmin:1');
    await kivo.commandsTaken();
    assert.equal(readFileSync(`${file}.unreadable`, 'utf8'), deep);
    assert.equal(readFileSync(file, 'utf8'), '{\n  "startMinimized": true\n}');
    assert.match(kivo.logText(), /kivo-config\.json could not be read; it is kept beside as kivo-config\.json\.unreadable/);
    // The page still answers.
    assert.equal(await kivo.session.execute('return document.querySelector("[data-torrent-list]") !== null'), true);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});

test('the engine profile, the logs and the web view\'s storage in the data folder are the user\'s alone', async () => {
  const home = makeHome();
  const kivo = await startKivo({ home });
  try {
    await signedIn(kivo);
    const mode = (...parts) => lstatSync(path.join(home.dataRoot, ...parts)).mode & 0o777;
    assert.deepEqual(
      [mode('engine-profile'), mode('engine-profile', 'Kivo'), mode('engine-profile', 'Kivo', 'config'), mode('logs'), mode('webview')],
      [0o700, 0o700, 0o700, 0o700, 0o700]);
    assert.deepEqual([mode('engine-profile', 'Kivo', 'config', 'Kivo.ini'), mode('logs', 'kivo.log')], [0o600, 0o600]);
  } finally {
    await kivo.stop();
    home.dispose();
  }
});
