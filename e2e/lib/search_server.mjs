// A local HTTP server for the search tests: the rows the test plugin (fixtures/search/kivotest.py)
// prints, the .torrent files its links point at, result pages that are no torrent, plugin files to
// install by address, and the default plugins in the download site's plugin folder. The engine must
// run with `KIVO_SEARCH_SERVER` = `server.base` in its environment, so the plugins know where to ask.
import { createHash } from 'node:crypto';
import http from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { makeTorrent } from './engine.mjs';
import { freePort } from './ports.mjs';

/** The test plugin, installed from its path. */
export const TEST_PLUGIN = path.resolve(import.meta.dirname, '../fixtures/search/kivotest.py');
export const TEST_PLUGIN_NAME = 'kivotest';
export const MAGNET_HASH = '5ea1c0ffee5ea1c0ffee5ea1c0ffee5ea1c0ffee';

/** A second working plugin, as served at /plugins/<name>.py. */
export function extraPlugin(name) {
  return readFileSync(TEST_PLUGIN, 'utf8')
    .replace('class kivotest(object)', `class ${name}(object)`)
    .replace("name = 'Kivo test source'", `name = 'Kivo extra ${name}'`);
}

/** The default plugins' files, as the download site serves them under /uploads/kivo/plugins/. */
export const DEFAULT_PLUGIN_NAMES = ['internetarchive', 'academictorrents'];

/** A default plugin: the test plugin under `name`, asking for rows of its own. */
export function defaultPlugin(name) {
  return extraPlugin(name).replace("'/search?q='", `'/search?from=${name}&q='`);
}

/** The one row a default plugin finds. */
export const defaultRow = (name) => ({
  name: `Birdsong from ${name}`,
  link: `magnet:?xt=urn:btih:${createHash('sha1').update(name).digest('hex')}&dn=${name}`,
  size: 4096,
  seeds: 5,
  site: `https://${name}.example.org`,
});

export async function startSearchServer() {
  const files = mkdtempSync(path.join(tmpdir(), 'kivo-e2e-search-'));
  const osprey = makeTorrent(files, 'osprey-field-recordings.bin');
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const site = 'https://search.example.org/browse';
  const rows = [
    { name: 'Osprey Field Recordings', link: `${base}/files/osprey.torrent`, size: 65536, seeds: 12 },
    { name: 'Kestrel Live <b>FLAC</b> & <img src=x onerror=alert(1)>', link: `magnet:?xt=urn:btih:${MAGNET_HASH}&dn=kestrel`, size: '1.5 GB', seeds: 50 },
    { name: 'Heron Documentary', link: `${base}/page/heron.html`, size: 734003200, seeds: 3 },
    { name: 'Swift Duplicate One', link: `${base}/page/swift.html`, size: 1024, seeds: 7 },
    { name: 'Swift Duplicate Two', link: `${base}/page/swift.html`, size: 2048, seeds: 0 },
    { name: 'Wren Odd Numbers', link: `${base}/page/wren.html`, size: -1, seeds: -1 },
    { name: 'Script Link', link: 'javascript:alert(document.domain)', size: 10, seeds: 2 },
    { name: 'File Link', link: 'file:///etc/passwd', size: 10, seeds: 1 },
  ].map((r) => ({ site, ...r }));
  const requests = [];
  const state = { servesDefaults: true };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, base);
    requests.push(url.pathname);
    if (url.pathname === '/search') {
      res.setHeader('content-type', 'application/json');
      const from = url.searchParams.get('from');
      if (from) return res.end(JSON.stringify([defaultRow(from)]));
      return res.end(JSON.stringify(url.searchParams.get('q')?.includes('nothing') ? [] : rows));
    }
    const shipped = /^\/uploads\/kivo\/plugins\/(\w+)\.py$/.exec(url.pathname);
    if (shipped && DEFAULT_PLUGIN_NAMES.includes(shipped[1]) && state.servesDefaults) return res.end(defaultPlugin(shipped[1]));
    if (url.pathname === '/files/osprey.torrent') return res.end(readFileSync(osprey.torrent));
    if (url.pathname.startsWith('/page/')) {
      res.setHeader('content-type', 'text/html');
      return res.end('<!doctype html><title>A result page</title><p>Not a torrent.</p>');
    }
    const plugin = /^\/plugins\/(\w+)\.py$/.exec(url.pathname);
    if (plugin && plugin[1].startsWith('kivoextra')) return res.end(extraPlugin(plugin[1]));
    if (plugin && plugin[1] === 'broken') return res.end('this is not a search plugin\n');
    res.statusCode = 404;
    res.end();
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  return {
    base,
    port,
    rows,
    requests,
    /** False: the default plugins' files answer 404. */
    set servesDefaults(on) { state.servesDefaults = on; },
    osprey,
    close() {
      server.close();
      rmSync(files, { recursive: true, force: true });
    },
  };
}
