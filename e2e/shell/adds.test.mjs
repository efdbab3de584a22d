// Torrents handed to the real Kivo on its command line: at the first start, and by later starts
// that the running instance takes over (window hidden in the tray, and a burst of them).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeTorrent } from '../lib/engine.mjs';
import { startKivo, waitFor } from '../lib/kivo.mjs';

const SAMPLE = path.resolve(import.meta.dirname, '../fixtures/sample-album.torrent');
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-adds-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const magnet = (hex, name) => `magnet:?xt=urn:btih:${hex}&dn=${name}`;
const hexOf = (i) => (i + 1).toString(16).padStart(2, '0').repeat(20);

async function engineHashes(kivo) {
  try {
    return (await kivo.home.engineApi('torrents/info')).map((t) => t.hash);
  } catch {
    return [];
  }
}

/** Starts Kivo again with `args`, as a user would; resolves with its exit code. */
const secondStart = (kivo, args) => kivo.secondStart(args).then((r) => r.code);

test('a .torrent path with an upper-case extension on the first command line reaches the engine, and a Latin-1 one from a second start', async () => {
  const file = path.join(scratch, 'A.TORRENT');
  copyFileSync(SAMPLE, file);
  const kivo = await startKivo({ args: [file] });
  try {
    await kivo.waitEnginePage();
    await waitFor(async () => (await engineHashes(kivo)).includes(SAMPLE_HASH), { timeoutMs: 20000, what: 'the torrent in the engine' });
    assert.equal(await kivo.linksInDialog(), null);

    // A file name that is not UTF-8 ("caf\xe9" in Latin-1) travels to the running Kivo by its bytes.
    const made = makeTorrent(scratch, 'latin1-handed.bin');
    copyFileSync(made.torrent, Buffer.concat([Buffer.from(`${scratch}/caf`), Buffer.from([0xe9]), Buffer.from('.torrent')]));
    const env = { ...process.env, ...kivo.home.env, DISPLAY: kivo.display.display };
    delete env.WAYLAND_DISPLAY;
    const child = spawn('/bin/sh', ['-c', 'exec "$0" "$(printf "%s/caf\\351.torrent" "$1")"', kivo.install.binary, scratch],
      { env, stdio: 'ignore' });
    assert.equal(await new Promise((resolve) => child.once('exit', resolve)), 0);
    await waitFor(async () => {
      const names = (await kivo.home.engineApi('torrents/info')).map((t) => t.name);
      return names.includes('latin1-handed.bin');
    }, { timeoutMs: 20000, what: 'the handed torrent in the engine' });
    assert.equal(await kivo.linksInDialog(), null);
  } finally {
    await kivo.stop();
  }
});

test('a relative path from a second start names the file in that start\'s own folder', async () => {
  // The same name in the folder Kivo started in and in the second start's folder.
  const [a, b] = ['started-in', 'second-in'].map((d) => path.join(scratch, d));
  const fromA = makeTorrent(a, 'relative-from-a.bin');
  const fromB = makeTorrent(b, 'relative-from-b.bin');
  copyFileSync(fromA.torrent, path.join(a, 'same name.torrent'));
  copyFileSync(fromB.torrent, path.join(b, 'same name.torrent'));
  copyFileSync(fromA.torrent, path.join(a, 'only here.torrent'));
  const kivo = await startKivo({ cwd: a });
  try {
    await kivo.waitEnginePage();
    const second = await kivo.secondStart(['same name.torrent'], { cwd: b });
    assert.equal(second.code, 0, second.output);
    assert.doesNotMatch(second.output, /nothing was added/);
    await waitFor(async () => (await kivo.home.engineApi('torrents/info')).some((t) => t.name === fromB.name),
      { timeoutMs: 20000, what: 'the second start\'s file in the engine' });

    // A name that exists only where Kivo started: nothing to add from the second start's folder, and it says so.
    const skipped = await kivo.secondStart(['only here.torrent', 'MAGNET:?xt=upper'], { cwd: b });
    assert.equal(skipped.code, 0, skipped.output);
    assert.match(skipped.output, /none of these arguments is a magnet:, http:\/\/ or https:\/\/ link or a readable \.torrent file, so nothing was added:\n {2}only here\.torrent\n {2}MAGNET:\?xt=upper\n/);
    // The system's own "--minimized" is named with the rest when nothing was added, and alone asks for nothing.
    const minimized = await kivo.secondStart(['--minimized', 'notes.txt'], { cwd: b });
    assert.equal(minimized.code, 0, minimized.output);
    assert.match(minimized.output, /so nothing was added:\n {2}--minimized\n {2}notes\.txt\n/);
    assert.equal((await kivo.secondStart(['--minimized'], { cwd: b })).output, '');
    // A link is not named, nor a start without arguments.
    assert.equal((await kivo.secondStart([magnet(hexOf(40), 'relative')], { cwd: b })).output, '');
    assert.equal((await kivo.secondStart([], { cwd: b })).output, '');
    const names = (await kivo.home.engineApi('torrents/info')).map((t) => t.name);
    assert.ok(!names.includes(fromA.name), `the running Kivo's own folder was read: ${names}`);
  } finally {
    await kivo.stop();
  }
});

test('a magnet given to a running Kivo hidden in the tray opens the add dialog in front', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    await waitFor(() => kivo.visibleWindows().length > 0, { what: 'the window shown' });
    await kivo.sendCommands(`kivo-hide:${Date.now()}`);
    await waitFor(() => kivo.visibleWindows().length === 0, { what: 'the window hidden' });

    const link = magnet(hexOf(0), 'tray');
    assert.equal(await secondStart(kivo, [link]), 0);
    await waitFor(() => kivo.visibleWindows().length > 0, { what: 'the window back in front' });
    await waitFor(async () => (await kivo.linksInDialog()) === link, { what: 'the link in the add dialog' });
    // Inside the shell a folder can be picked for the save path.
    assert.equal(await kivo.session.execute('return !!document.querySelector("[data-add-dialog] [data-browse]")'), true);
    await kivo.session.execute('document.querySelector("[data-add-dialog] [data-dialog-ok]").click();');
    await waitFor(async () => (await engineHashes(kivo)).includes(hexOf(0)), { what: 'the magnet in the engine' });
  } finally {
    await kivo.stop();
  }
});

test('no add is lost when twenty second starts arrive at once', async () => {
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    const links = [];
    const files = [];
    const starts = [];
    for (let i = 0; i < 10; i++) {
      links.push(magnet(hexOf(i), `burst${i}`));
      files.push(makeTorrent(scratch, `burst-${i}.bin`, { size: 1024 + i }));
    }
    for (let i = 0; i < 10; i++) {
      starts.push(secondStart(kivo, [links[i]]));
      starts.push(secondStart(kivo, [files[i].torrent]));
    }
    assert.deepEqual(await Promise.all(starts), Array(20).fill(0));

    // Files go straight to the engine; links gather in the one add dialog.
    await waitFor(async () => (await engineHashes(kivo)).length === 10, { timeoutMs: 20000, what: 'ten files in the engine' });
    const text = await kivo.waitLinksInDialog(10);
    assert.deepEqual(text.split('\n').sort(), [...links].sort());
    await kivo.session.execute('document.querySelector("[data-add-dialog] [data-dialog-ok]").click();');
    await waitFor(async () => (await engineHashes(kivo)).length === 20, { timeoutMs: 20000, what: 'twenty torrents in the engine' });
  } finally {
    await kivo.stop();
  }
});

// Notes the size of the longest text of every record pushed into the page, then keeps it as the
// page would.
const PUSH_RECORDER = `const adds = window.__KIVO_ADDS__ = window.__KIVO_ADDS__ || [];
window.__testPushed = [];
adds.push = function (...records) {
  for (const r of records) {
    const texts = [r.dataBase64 ?? '', ...(Array.isArray(r.dataBase64Parts) ? r.dataBase64Parts : [])];
    window.__testPushed.push({ name: r.name, longest: Math.max(...texts.map((t) => t.length)), parts: texts.length - 1 });
  }
  return Array.prototype.push.apply(this, records);
};
return true;`;

test('a 50 MB .torrent handed over is taken, reaches the page in parts and the engine whole', async () => {
  // The sample with 50 MB under a key the engine passes over: its hash stays the sample's.
  const sample = readFileSync(SAMPLE);
  const pad = Buffer.alloc(50 << 20, 0x41);
  const file = path.join(scratch, 'large.torrent');
  writeFileSync(file, Buffer.concat([sample.subarray(0, -1), Buffer.from(`4:zpad${pad.length}:`), pad, Buffer.from('e')]));
  const kivo = await startKivo();
  try {
    await kivo.waitEnginePage();
    await kivo.session.execute(PUSH_RECORDER);
    const start = await kivo.secondStart([file]);
    assert.equal(start.code, 0, `${start.output}\n${kivo.logText()}`);
    await waitFor(async () => (await engineHashes(kivo)).includes(SAMPLE_HASH), { timeoutMs: 60000, what: 'the torrent in the engine' });
    const pushed = await kivo.session.execute('return window.__testPushed');
    assert.equal(pushed.length, 1);
    assert.equal(pushed[0].name, 'large.torrent');
    // No script of the page had to take the whole file at once.
    assert.ok(pushed[0].parts > 1 && pushed[0].longest <= 1 << 20, JSON.stringify(pushed));
  } finally {
    await kivo.stop();
  }
});
