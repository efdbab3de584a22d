// The page bridge in the real window: commands sent as navigations from the engine's page, replies
// through the page's callbacks, the allow-list, and commands from pages outside the engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startKivo, sleep, waitFor } from '../lib/kivo.mjs';
import { ENGINE_URL } from '../lib/engine.mjs';
import { toastShown, watchToast } from '../lib/toasts.mjs';

const ms = () => String(Date.now());
const installClipCallback = `window.__clips = []; window.__kivoClip = (t) => window.__clips.push(t); return true;`;

test('navigation commands and replies', async (t) => {
  const kivo = await startKivo();
  const config = () => kivo.home.readAppConfig() ?? {};
  try {
    await kivo.waitEnginePage();

    await t.test('"kivo-setstartmin:1" and ":0" write startMinimized into the data root', async () => {
      await kivo.sendCommands('kivo-setstartmin:1');
      await waitFor(() => config().startMinimized === true, { what: 'startMinimized true' });
      await kivo.sendCommands('kivo-setstartmin:0');
      await waitFor(() => config().startMinimized === false, { what: 'startMinimized false' });
    });

    await t.test('"kivo-readclip:" hands the clipboard text to __kivoClip unchanged', async () => {
      const text = 'say "hi" \\ back\nnext line\ttab – 토렌트';
      await kivo.setClipboard(text);
      await kivo.session.execute(installClipCallback);
      await kivo.sendCommands(`kivo-readclip:${ms()}`);
      const clips = await waitFor(async () => {
        const c = await kivo.session.execute('return window.__clips');
        return c.length ? c : null;
      }, { what: 'the clipboard reply' });
      assert.deepEqual(clips, [text]);
    });

    await t.test('a link to an https site goes to the default application and the page stays', async () => {
      await kivo.session.execute('location.assign("https://example.com/help?x=1"); return true;');
      await waitFor(() => kivo.home.opened().includes('https://example.com/help?x=1'), { what: 'the opener' });
      assert.equal(await kivo.session.url(), `${ENGINE_URL}/`);
    });

    await t.test('a file that no application opens shows the shell\'s reason in an error toast; one that opens shows none', async () => {
      const folder = path.join(kivo.home.root, 'media');
      mkdirSync(folder);
      // The test home's default application takes text but no video.
      writeFileSync(path.join(folder, 'film.mkv'), 'not really a film');
      writeFileSync(path.join(folder, 'notes.txt'), 'notes');
      await watchToast(kivo.session, "Couldn't open notes.txt");
      await kivo.sendCommands(`kivo-open:${ms()}:${encodeURIComponent(path.join(folder, 'notes.txt'))}`);
      await waitFor(() => kivo.home.opened().some((o) => o.endsWith('notes.txt')), { what: 'the text file opened' });
      await watchToast(kivo.session, "Couldn't open film.mkv");
      await kivo.sendCommands(`kivo-open:${ms()}:${encodeURIComponent(path.join(folder, 'film.mkv'))}`);
      const toast = await toastShown(kivo.session, "Couldn't open film.mkv");
      assert.equal(toast.kind, 'error');
      assert.equal(toast.title, "Couldn't open film.mkv");
      assert.match(toast.body, /application/i);
      // The text file opened and showed none.
      assert.equal(await kivo.session.execute('return window.__kivoTestToasts["Couldn\'t open notes.txt"] ?? null'), null);
      await kivo.session.execute('document.querySelectorAll("[data-toast-close]").forEach((b) => b.click()); return true;');
    });

    await t.test('commands from frames of the engine page have no effect', async () => {
      await kivo.session.execute(`
        const add = (set) => { const f = document.createElement('iframe'); set(f); document.body.appendChild(f); return f; };
        add((f) => { f.src = 'kivo-setstartmin:1'; });
        add((f) => { f.srcdoc = '<script>location.href = "kivo-setstartmin:1"</script>'; });
        add((f) => { f.src = 'data:text/html,<script>location.href="kivo-setstartmin:1"</script>'; });
        const blank = add((f) => { f.src = 'about:blank'; });
        blank.contentWindow.location.href = 'kivo-setstartmin:1';
        return true;`);
      await sleep(1500);
      assert.equal(config().startMinimized, false);
      await kivo.session.execute('document.querySelectorAll("iframe").forEach((f) => f.remove()); return true;');
    });

    await t.test('a loopback page of another port opens in the browser; the window keeps the engine page', async () => {
      const server = http.createServer((req, res) => {
        res.writeHead(200, { 'content-type': 'text/html' });
        res.end('<!doctype html><title>other</title><script>location.href = "kivo-setstartmin:1";</script>');
      });
      await new Promise((r) => server.listen(0, '127.0.0.1', r));
      const other = `http://127.0.0.1:${server.address().port}/`;
      try {
        await kivo.session.execute(`location.assign(${JSON.stringify(other)}); return true;`);
        await waitFor(() => kivo.home.opened().includes(other), { what: 'the page opened in the browser' });
        assert.equal(await kivo.session.url(), `${ENGINE_URL}/`);
        assert.equal(config().startMinimized, false);
        // The engine page's commands still count.
        await kivo.sendCommands('kivo-setstartmin:1');
        await waitFor(() => config().startMinimized === true, { what: 'the engine page\'s command' });
        await kivo.sendCommands('kivo-setstartmin:0');
        await waitFor(() => config().startMinimized === false, { what: 'startMinimized false' });
      } finally {
        server.close();
      }
    });

    // Last but one: it hides the window, and a hidden page's timers (and so its queued navigations)
    // may be throttled.
    await t.test('five commands sent in one turn all take effect', async () => {
      const folder = path.join(kivo.home.root, 'Down loads');
      mkdirSync(folder);
      await kivo.session.execute(installClipCallback);
      await kivo.setClipboard('five');
      assert.equal(kivo.visibleWindows().length, 1);
      await kivo.sendCommands(
        'kivo-setstartmin:1',
        `kivo-open:${ms()}:${encodeURIComponent(path.join(folder, 'missing.bin'))}`,
        `kivo-readclip:${ms()}`,
        `kivo-setclosetotray:${ms()}:0`,
        `kivo-hide:${ms()}`,
      );
      await waitFor(() => config().startMinimized === true, { what: 'startMinimized true' });
      await waitFor(() => kivo.home.opened().includes(folder), { what: 'the folder to open' });
      await waitFor(async () => (await kivo.session.execute('return window.__clips')).includes('five'),
        { what: 'the clipboard reply' });
      await waitFor(() => kivo.visibleWindows().length === 0, { what: 'the window to hide' });
      // CloseToTray is off now: a close request ends Kivo; checked last, below.
    });

    await t.test('with CloseToTray off a close request ends Kivo', async () => {
      kivo.requestClose();
      await kivo.waitExit();
    });
  } finally {
    await kivo.stop();
  }
});
