// Desktop services in the real window: the native folder chooser behind the add dialog's Browse, and
// power actions on a system bus that never answers.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import path from 'node:path';
import { makeInstall, startKivo, stubEngine, waitFor } from '../lib/kivo.mjs';

const scratch = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-desktop-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const FOLDER_TITLE = '폴더 선택';

/** The X windows titled `title` on Kivo's display. */
function windowsNamed(kivo, title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], {
      env: { ...process.env, DISPLAY: kivo.display.display },
      encoding: 'utf8',
    }).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

// Records every answer the page's folder callback receives, and when.
const SPY_FOLDER_REPLY = `
const page = window.__kivoFolderPicked;
window.__folderReplies = window.__folderReplies || [];
window.__kivoFolderPicked = (v) => { window.__folderReplies.push([v, Date.now()]); page(v); };`;

test('Browse in the add dialog fills the save path from the native chooser; a closed chooser answers at once', async () => {
  const answer = path.join(scratch, 'chooser-answer');
  const folder = path.join(scratch, 'Films "new" $HOME \\ 2024');
  mkdirSync(folder);
  const kivo = await startKivo({ env: { KIVO_TEST_CHOOSER_ANSWER: answer } });
  try {
    await kivo.waitEnginePage();
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-tool=add]")'), { what: 'the toolbar' });
    await kivo.session.execute('document.querySelector("[data-tool=add]").click();');
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-add-dialog] [data-browse]")'), {
      what: 'the add dialog',
    });
    const savePath = () => kivo.session.execute('return document.querySelector("[data-add-dialog] [data-save-path]").value');

    await kivo.session.execute('document.querySelector("[data-add-dialog] [data-browse]").click();');
    await waitFor(() => windowsNamed(kivo, FOLDER_TITLE).length === 1, { what: 'the folder chooser on screen' });
    writeFileSync(answer, `choose\n${folder}\n`);
    await waitFor(async () => (await savePath()) === folder, { what: 'the chosen folder in the save path' });
    await waitFor(() => windowsNamed(kivo, FOLDER_TITLE).length === 0, { what: 'the chooser gone' });

    await kivo.session.execute('document.querySelector("[data-add-dialog] [data-browse]").click();');
    await waitFor(() => windowsNamed(kivo, FOLDER_TITLE).length === 1, { what: 'the chooser again' });
    await kivo.session.execute(SPY_FOLDER_REPLY);
    const closedAt = Date.now();
    writeFileSync(answer, 'cancel\n');
    const replies = await waitFor(() => kivo.session.execute('return window.__folderReplies.length && window.__folderReplies'), {
      what: 'the reply to the closed chooser',
    });
    assert.equal(replies.length, 1);
    assert.equal(replies[0][0], '');
    assert.ok(replies[0][1] - closedAt < 5000, `answered ${replies[0][1] - closedAt} ms after the close`);
    assert.equal(await savePath(), folder, 'a closed chooser leaves the save path');
  } finally {
    await kivo.stop();
  }
});

// GIO's network monitor asks the system bus at start and waits for it without a limit: the bus
// here begins to listen, and keeps silent, once the page is up.
test('a power action on a system bus that takes the connection and never answers holds nothing up', async () => {
  const socket = path.join(scratch, 'silent-bus');
  const connections = [];
  const server = createServer((c) => {
    c.on('error', () => {});
    c.resume();
    connections.push(new Promise((resolve) => c.on('close', resolve)));
  });
  const install = makeInstall({ engine: 'script', engineScript: stubEngine() });
  const kivo = await startKivo({ install, env: { DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${socket}` } });
  try {
    await kivo.waitEnginePage();
    await new Promise((resolve) => server.listen(socket, resolve));
    for (const action of ['sleep', 'shutdown']) {
      await kivo.sendCommands(`kivo-power:${Date.now()}:${action}`);
      // The bridge answers the next command while the bus keeps silent.
      await kivo.commandsTaken();
    }
    await waitFor(() => connections.length === 2, { what: 'both actions to reach the bus' });
    // Each action gives the bus up after its time limit.
    await Promise.all(connections);
  } finally {
    await kivo.stop();
    server.close();
    install.dispose();
  }
});
