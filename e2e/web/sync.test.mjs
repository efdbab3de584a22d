import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startEngine, makeTorrent } from '../lib/engine.mjs';
import { openPage } from '../lib/browser.mjs';

let engine;
let files;

before(async () => {
  engine = await startEngine();
  files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-files-'));
});

after(async () => {
  await engine?.dispose();
  if (files) rmSync(files, { recursive: true, force: true });
});

test('the engine serves the built page at its root', async () => {
  const { page, errors, close } = await openPage();
  try {
    assert.equal(await page.title(), 'Kivo');
    await page.locator('#app').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('a torrent made with mktorrent is accepted by the engine', async () => {
  const t = makeTorrent(files, 'harness-check.bin');
  await engine.addTorrentFile(t.torrent, { savepath: t.dataDir, paused: 'true' });
  const list = await engine.waitFor(async () => {
    const l = await engine.torrents();
    return l.length === 1 && l;
  }, { what: 'the added torrent' });
  assert.equal(list[0].name, 'harness-check.bin');
});
