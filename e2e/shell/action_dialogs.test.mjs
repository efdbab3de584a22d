// The category and move dialogs in the real window: Browse fills their path from the native chooser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeTorrent } from '../lib/engine.mjs';
import { startKivo, waitFor } from '../lib/kivo.mjs';

const FOLDER_TITLE = '폴더 선택';

let scratch;
let kivo;
let answer;

const exec = (script, args) => kivo.session.execute(script, args);

/** An engine call made by the page itself, with the page's own session: the reply text. */
const PAGE_FETCH = `
const [endpoint, fields, file] = arguments;
const done = arguments[arguments.length - 1];
const init = {};
if (fields) {
  const form = new FormData();
  if (file) {
    const raw = atob(file.base64);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    form.append('torrents', new Blob([bytes]), file.name);
  }
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  init.method = 'POST';
  init.body = form;
}
fetch('api/v2/' + endpoint, init).then((r) => r.text()).then(done, (e) => done('failed: ' + e));`;

async function pageApi(endpoint, fields, file) {
  const text = await kivo.session.executeAsync(PAGE_FETCH, [endpoint, fields ?? null, file ?? null]);
  try { return JSON.parse(text); } catch { return text; }
}

function choosers() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${FOLDER_TITLE}$`], {
      env: { ...process.env, DISPLAY: kivo.display.display },
      encoding: 'utf8',
    }).trim().split('\n').filter(Boolean).length;
  } catch {
    return 0;
  }
}

/** Presses Browse in `dialog` and answers the chooser with `folder`; returns the field's value then. */
async function browse(dialog, field, folder) {
  await exec(`document.querySelector('${dialog} [data-browse]').click();`);
  await waitFor(() => choosers() === 1, { what: 'the folder chooser on screen' });
  writeFileSync(answer, `choose\n${folder}\n`);
  await waitFor(async () => (await exec(`return document.querySelector('${dialog} ${field}').value`)) === folder, {
    what: 'the chosen folder in the field',
  });
  await waitFor(() => choosers() === 0, { what: 'the chooser gone' });
}

before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-action-dialogs-'));
  answer = path.join(scratch, 'chooser-answer');
  kivo = await startKivo({ env: { KIVO_TEST_CHOOSER_ANSWER: answer } });
  await kivo.waitEnginePage();
  await waitFor(() => exec('return !!document.querySelector("[data-sidebar]")'), { what: 'the sidebar' });
});

after(async () => {
  await kivo?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('Browse in the category dialog fills the save path the new category gets', async () => {
  const folder = path.join(scratch, 'Films & "Series"');
  mkdirSync(folder);
  await exec('document.querySelector("[data-section=categories] [data-section-add]").click();');
  await waitFor(() => exec('return !!document.querySelector("[data-category-dialog] [data-browse]")'), { what: 'the category dialog' });
  await browse('[data-category-dialog]', '[data-save-path]', folder);
  await exec(`const name = document.querySelector('[data-category-dialog] [data-name]');
    name.value = 'Films'; name.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('[data-category-dialog] [data-dialog-ok]').click();`);
  await waitFor(() => exec('return !document.querySelector("[data-category-dialog]")'), { what: 'the dialog closed' });
  const categories = await pageApi('torrents/categories');
  assert.equal(categories.Films?.savePath, folder);
});

/**
 * Opens the first row's context menu until it shows `item`: a menu opened while the window is still
 * settling under load may be closed again before it is looked at.
 */
async function openRowMenu(item) {
  let opened = 0;
  await waitFor(async () => {
    if (await exec(`return !!document.querySelector('[data-context-menu] [data-item=${item}]')`)) return true;
    if (Date.now() - opened > 2000) {
      opened = Date.now();
      await exec(`const row = document.querySelector('tbody tr[data-hash]');
        const box = row.getBoundingClientRect();
        row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 20, clientY: box.y + 5 }));`);
    }
    return false;
  }, { what: `the menu with ${item}` });
}

test('Browse in the move dialog picks the folder the torrent moves to', async () => {
  const made = makeTorrent(scratch, 'sierra.bin', { size: 40 * 1024 });
  const file = { name: 'sierra.torrent', base64: readFileSync(made.torrent).toString('base64') };
  assert.equal(await pageApi('torrents/add', { savepath: made.dataDir }, file), 'Ok.');
  await waitFor(() => exec('return !!document.querySelector("tbody tr[data-hash]")'), { what: 'the row' });
  const target = path.join(scratch, 'moved');
  mkdirSync(target);

  await openRowMenu('setLocation');
  await exec('document.querySelector("[data-context-menu] [data-item=setLocation]").click();');
  await waitFor(() => exec('return !!document.querySelector("[data-move-dialog] [data-browse]")'), { what: 'the move dialog' });
  assert.equal(await exec('return document.querySelector("[data-move-dialog] [data-path]").value'), made.dataDir);
  await browse('[data-move-dialog]', '[data-path]', target);
  await exec('document.querySelector("[data-move-dialog] [data-dialog-ok]").click();');
  await waitFor(async () => (await pageApi('torrents/info'))[0]?.save_path === target, { what: 'the torrent moved' });
});

test('Copy hash and Copy magnet link put the text on the desktop clipboard', async () => {
  const [torrent] = await pageApi('torrents/info');
  const read = () =>
    kivo.session.executeAsync(`const done = arguments[arguments.length - 1];
      window.__kivoClip = (v) => done(v);
      location.assign('kivo-readclip:' + Date.now());`);
  const copy = async (id) => {
    await openRowMenu(id);
    await exec(`document.querySelector('[data-context-menu] [data-item=${id}]').click();`);
    await waitFor(() => exec('return !document.querySelector("[data-context-menu]")'), { what: 'the menu closed' });
  };
  await copy('copyHash');
  await waitFor(async () => (await read()) === torrent.hash, { what: 'the hash on the clipboard' });
  await copy('copyMagnet');
  await waitFor(async () => (await read()) === `magnet:?xt=urn:btih:${torrent.hash}&dn=sierra.bin`, { what: 'the magnet link on the clipboard' });
});
