import { startEngine } from './lib/engine.mjs';
import { openPage } from './lib/browser.mjs';
const engine = await startEngine();
const p = await openPage(null);
p.page.on('requestfailed', (r) => console.log('failed', r.url().slice(0, 60), r.failure()?.errorText));
await p.context.route((url) => { const k = url.protocol.startsWith('kivo-'); if (k) console.log('match', url.href.slice(0, 50)); return k; }, (route) => { console.log('route', route.request().url().slice(0, 50)); return route.fulfill({ status: 204 }); });
await p.page.addInitScript(() => {
  window.__KIVO_IPC__ = { invoke: async () => null };
  const win = { minimize: async () => {}, toggleMaximize: async () => {}, close: async () => {}, startDragging: async () => {} };
  window.__KIVO_SHELL__ = { window: { getCurrentWindow: () => win }, event: { listen: async () => () => {} } };
});
const t = Date.now();
try { await p.page.goto(engine.url + '/', { waitUntil: 'load', timeout: 8000 }); console.log('loaded', Date.now() - t); } catch (e) { console.log('goto', e.message.split('\n')[0]); }
console.log('ready', await p.page.evaluate(() => document.readyState).catch((e) => e.message));
await p.close();
await engine.dispose();
