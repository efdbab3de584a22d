// What reaches the shell from the page in the real window: messages posted to the shell's handler
// from any frame, new-window requests, pages of other origins and "data:" documents after the
// engine's page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startKivo, sleep, waitFor } from '../lib/kivo.mjs';
import { ENGINE_URL } from '../lib/engine.mjs';

const INVOKE = `const [cmd, args, done] = arguments;
  window.__KIVO_IPC__.invoke(cmd, args).then((v) => done(['ok', v]), (e) => done(['err', String(e)]));`;

test('the shell takes only its own pages\' calls and commands', async (t) => {
  const kivo = await startKivo();
  const config = () => kivo.home.readAppConfig() ?? {};
  try {
    await kivo.waitEnginePage();
    // The navigations below are refused: the driver gives up waiting for their load after a while.
    await kivo.session.cmd('POST', '/timeouts', { pageLoad: 5000 });

    await t.test('no message posted to the shell\'s handler, from the page or a frame, ends Kivo', async () => {
      await kivo.session.execute(`
        const messages = ['{"key":5}', '{"key":"x","id":"1","cmd":2}', '{"key":{},"id":[],"cmd":null}', '[]', 'null',
          '{"key":"k","id":1,"cmd":"x","args":' + '['.repeat(50000) + ']'.repeat(50000) + '}', '\\u0000', 42];
        const post = (w) => { for (const m of messages) { try { w.webkit.messageHandlers.kivo.postMessage(m); } catch (e) {} } };
        post(window);
        const f = document.createElement('iframe');
        f.srcdoc = '<p>frame</p>';
        document.body.appendChild(f);
        f.onload = () => { post(f.contentWindow); f.remove(); };
        return true;`);
      await sleep(1500);
      assert.ok(kivo.running());
      assert.deepEqual(await kivo.session.executeAsync(INVOKE, ['plugin:app|version', {}]), ['ok', '0.3.45']);
    });

    await t.test('a link with a target to a command, in the page or a frame, runs nothing', async () => {
      await kivo.session.execute(`
        const a = document.createElement('a');
        a.href = 'kivo-setstartmin:1'; a.target = '_blank'; document.body.appendChild(a); a.click(); a.remove();
        window.open('kivo-setstartmin:1');
        const f = document.createElement('iframe');
        f.srcdoc = '<a target="_blank" href="kivo-setstartmin:1">x</a><a target="_blank" href="kivo-setdatadir:%2Ftmp%2Fx">y</a>';
        document.body.appendChild(f);
        f.onload = () => { for (const l of f.contentDocument.querySelectorAll('a')) l.click(); };
        return true;`);
      await sleep(1500);
      assert.notEqual(config().startMinimized, true);
      assert.equal(config().dataDir, undefined);
      await kivo.session.execute('document.querySelectorAll("iframe").forEach((f) => f.remove()); return true;');
    });

    await t.test('frames of the engine page hold only its own pages', async () => {
      const result = await kivo.session.executeAsync(`const done = arguments[0];
        const f = document.createElement('iframe');
        f.src = 'http://127.0.0.1:9/elsewhere';
        document.body.appendChild(f);
        setTimeout(() => {
          let href;
          try { href = f.contentWindow ? String(f.contentWindow.location.href) : 'no document'; } catch (e) { href = 'another origin: ' + e; }
          done(href);
        }, 1000);`);
      // Blocked before loading: the frame never leaves its first document.
      assert.doesNotMatch(String(result), /127\.0\.0\.1:9\/elsewhere|another origin/);
      assert.ok(!kivo.home.opened().some((u) => u.includes('127.0.0.1:9')));
      await kivo.session.execute('document.querySelectorAll("iframe").forEach((f) => f.remove()); return true;');
    });

    await t.test('an HTML "data:" page after the engine page is refused, whatever the case of its type', async () => {
      for (const url of ['data:Text/HTML,<title>x</title>', 'data: text/html ;charset=utf-8,<title>y</title>']) {
        await kivo.session.navigate(url).catch(() => {});
        await sleep(300);
        assert.equal(await kivo.session.url(), `${ENGINE_URL}/`, url);
      }
    });

    await t.test('a page of another port never gets the page key', async () => {
      // It reads what the shell's scripts hand to JSON.stringify and postMessage.
      let reported = null;
      const server = http.createServer((req, res) => {
        if (req.url.startsWith('/report')) {
          reported = decodeURIComponent(req.url.slice('/report?'.length));
          res.end('');
          return;
        }
        res.writeHead(200, { 'content-type': 'text/html' });
        res.end(`<!doctype html><script>
          const seen = [];
          const s = JSON.stringify; JSON.stringify = (v) => { seen.push(s(v)); return s(v); };
          addEventListener('load', () => {
            try { window.__KIVO_IPC__.invoke('plugin:window|minimize', {}); } catch (e) {}
            fetch('/report?' + encodeURIComponent(s({ ipc: typeof window.__KIVO_IPC__, seen })));
          });
        </script>`);
      });
      await new Promise((r) => server.listen(0, '127.0.0.1', r));
      const other = `http://127.0.0.1:${server.address().port}/`;
      try {
        await kivo.session.navigate(other).catch(() => {});
        await sleep(1500);
        assert.equal(await kivo.session.url(), `${ENGINE_URL}/`);
        assert.equal(reported, null, 'the page never loaded in the window');
        assert.ok(kivo.home.opened().includes(other));
      } finally {
        server.close();
      }
    });
  } finally {
    await kivo.stop();
  }
});
