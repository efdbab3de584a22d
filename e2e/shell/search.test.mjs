// The search view in Kivo's own window, where the shell takes part: result pages go to the system
// opener, the plugins shipped beside the executable reach an empty engine, and dropped plugin files
// are saved by the shell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { ENGINE_PORT, makeInstall, startKivo, waitFor } from '../lib/kivo.mjs';
import { TEST_PLUGIN, TEST_PLUGIN_NAME, extraPlugin, startSearchServer } from '../lib/search_server.mjs';
import { toastShown, watchToast } from '../lib/toasts.mjs';

let server;
before(async () => { server = await startSearchServer(); });
after(() => server?.close());

/** Runs `body` (an async function body) in the page and returns what it returns. */
const inPage = (kivo, body, args = []) => kivo.session.executeAsync(
  `const done = arguments[arguments.length - 1];
   (async (...a) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1)).then(done, (e) => done('error: ' + e));`,
  args,
);

const enginePlugins = (kivo) => inPage(kivo, `
  const r = await fetch('/api/v2/search/plugins');
  return r.ok ? (await r.json()).map((p) => [p.name, p.enabled]) : 'HTTP ' + r.status;`);

async function openSearch(kivo) {
  await kivo.session.execute('document.querySelector("[data-view=search]").click();');
  await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-search-view]")'), { what: 'the search view' });
}

async function search(kivo, query) {
  await kivo.session.execute(`
    const input = document.querySelector('[data-search-query]');
    input.value = arguments[0];
    input.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('[data-search-bar]').requestSubmit();`, [query]);
  await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-search-reset]")'), {
    timeoutMs: 30000, what: 'the search to finish',
  });
}

const doubleClickRow = (kivo, name) => kivo.session.execute(`
  const cell = [...document.querySelectorAll('[data-result-name]')].find((c) => c.textContent === arguments[0]);
  cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));`, [name]);

test('a result that is only a page goes to the system opener after the wait; Kivo keeps its page', async () => {
  const kivo = await startKivo({ env: { KIVO_SEARCH_SERVER: server.base } });
  try {
    await kivo.waitEnginePage();
    await inPage(kivo, `await fetch('/api/v2/search/installPlugin', { method: 'POST', body: new URLSearchParams({ sources: arguments[0] }) });`, [TEST_PLUGIN]);
    await waitFor(async () => JSON.stringify(await enginePlugins(kivo)) === JSON.stringify([[TEST_PLUGIN_NAME, true]]), {
      what: 'the test plugin in the engine',
    });
    await openSearch(kivo);
    await search(kivo, 'birds');
    const names = await kivo.session.execute('return [...document.querySelectorAll("[data-result-name]")].map((c) => c.textContent)');
    assert.equal(names.length, server.rows.length);

    const heron = `${server.base}/page/heron.html`;
    await watchToast(kivo.session, 'Opened the result page in your browser');
    await doubleClickRow(kivo, 'Heron Documentary');
    await waitFor(() => kivo.home.opened().includes(heron), { timeoutMs: 12000, what: 'the page handed to the opener' });
    assert.equal((await toastShown(kivo.session, 'Opened the result page in your browser')).kind, 'info');
    assert.ok((await kivo.session.url()).startsWith(`http://127.0.0.1:${ENGINE_PORT}/`));

    // Links that are neither web pages nor magnets are not handed on.
    await doubleClickRow(kivo, 'Script Link');
    await doubleClickRow(kivo, 'File Link');
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(kivo.home.opened(), [heron]);
    assert.ok((await kivo.session.url()).startsWith(`http://127.0.0.1:${ENGINE_PORT}/`));
  } finally {
    await kivo.stop();
  }
});

test('an empty engine gets the plugin shipped beside the executable; a dropped .py is saved by the shell and installed', async () => {
  const install = makeInstall({ plugins: [TEST_PLUGIN] });
  const kivo = await startKivo({ install, env: { KIVO_SEARCH_SERVER: server.base } });
  try {
    await kivo.waitEnginePage();
    assert.deepEqual(await kivo.session.execute('return window.__KIVO_PLUGINS__'), [`${install.root}/plugins/kivotest.py`]);
    await openSearch(kivo);
    await waitFor(async () => JSON.stringify(await enginePlugins(kivo)) === JSON.stringify([[TEST_PLUGIN_NAME, true]]), {
      timeoutMs: 15000, what: 'the shipped plugin in the engine',
    });
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-search-empty]")'), {
      timeoutMs: 15000, what: 'the search view ready',
    });
    await search(kivo, 'birds');
    assert.equal(await kivo.session.execute('return document.querySelectorAll("[data-result]").length'), server.rows.length);

    await kivo.session.execute('document.querySelector("[data-plugin-toggle]").click();');
    await waitFor(() => kivo.session.execute('return !!document.querySelector("[data-plugin-drop]")'), { what: 'the plugin manager' });
    await watchToast(kivo.session, 'Added 1 source(s)');
    await kivo.session.execute(`
      const data = new DataTransfer();
      data.items.add(new File([arguments[0]], 'kivoextra2.py'));
      data.items.add(new File(['not a plugin'], 'notes.txt'));
      document.querySelector('[data-plugin-drop]').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));`,
    [extraPlugin('kivoextra2')]);
    await toastShown(kivo.session, 'Added 1 source(s)');
    assert.deepEqual((await enginePlugins(kivo)).map(([name]) => name).sort(), ['kivoextra2', TEST_PLUGIN_NAME]);
    const saved = path.join(kivo.home.env.XDG_RUNTIME_DIR, 'kivo-plugins', 'kivoextra2.py');
    assert.equal(readFileSync(saved, 'utf8'), extraPlugin('kivoextra2'));
    assert.ok(!existsSync(path.join(kivo.home.env.XDG_RUNTIME_DIR, 'kivo-plugins', 'notes.txt')));
  } finally {
    await kivo.stop();
    install.dispose();
  }
});
