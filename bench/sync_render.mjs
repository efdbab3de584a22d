// Measures what one sync pass costs the page (script, style and layout) with 1,000, 5,000 and
// 10,000 torrents, where each pass changes speed, progress and state of 10% of them.
//
// A stub engine on a free port serves the built page and generated sync/maindata replies; the page
// runs in Debian's Chromium. Run from the repository root after a build:
//   node bench/sync_render.mjs [--passes 12] [--sizes 1000,5000,10000]
import { createServer } from 'node:http';
import { readFileSync, existsSync, statSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

const root = path.resolve(import.meta.dirname, '..');
// playwright-core comes with the end-to-end package (run `npm ci` in e2e/ first).
const { chromium } = createRequire(path.join(root, 'e2e/package.json'))('playwright-core');
const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args[i + 1] : def;
};
const PASSES = Number(opt('passes', '12'));
const PROFILE = args.includes('--profile');
const SIZES = opt('sizes', '1000,5000,10000').split(',').map(Number);
const CHANGED = 0.1;

function page_dir() {
  const built = path.join(root, 'build/webui/private');
  if (existsSync(path.join(built, 'index.html'))) return { dir: built, cleanup: () => {} };
  const tmp = mkdtempSync(path.join(tmpdir(), 'kivo-bench-page-'));
  execFileSync('npm', ['run', 'build'], { cwd: path.join(root, 'webui'), env: { ...process.env, KIVO_WEBUI_OUT: tmp }, stdio: 'ignore' });
  return { dir: tmp, cleanup: () => rmSync(tmp, { recursive: true, force: true }) };
}

const STATES = ['downloading', 'stalledDL', 'uploading', 'stalledUP', 'stoppedDL', 'queuedDL', 'checkingDL'];

function make_torrents(n) {
  const torrents = {};
  for (let i = 0; i < n; i++) {
    const hash = i.toString(16).padStart(40, '0');
    torrents[hash] = {
      name: `Generated torrent number ${i} with a reasonably long name.mkv`,
      size: 1e6 * ((i % 5000) + 1),
      progress: (i % 100) / 100,
      state: STATES[i % STATES.length],
      dlspeed: (i % 7) * 1024,
      upspeed: (i % 3) * 512,
      eta: (i % 9000) + 60,
      ratio: (i % 50) / 10,
      num_seeds: i % 20,
      num_complete: i % 40,
      availability: (i % 30) / 10,
      added_on: 1700000000 + i,
      save_path: '/downloads/',
      content_path: `/downloads/t${i}`,
      category: '',
      tags: '',
      upload_disabled: false,
    };
  }
  return torrents;
}

class StubEngine {
  constructor(dir) {
    this.dir = dir;
    this.n = 0;
    this.rid = 0;
    this.tick = 0;
    this.hashes = [];
  }

  reset(n) {
    this.n = n;
    this.torrents = make_torrents(n);
    this.hashes = Object.keys(this.torrents);
    this.rid = 0;
    this.tick = 0;
  }

  maindata(rid) {
    this.rid++;
    if (rid === 0) {
      return { rid: this.rid, full_update: true, torrents: this.torrents, categories: {}, tags: [], server_state: this.server() };
    }
    this.tick++;
    const changed = {};
    const count = Math.round(this.n * CHANGED);
    const offset = (this.tick * count) % this.n;
    for (let k = 0; k < count; k++) {
      const hash = this.hashes[(offset + k) % this.n];
      const t = this.torrents[hash];
      t.dlspeed = (t.dlspeed + 4096 * this.tick) % 5e6;
      t.upspeed = (t.upspeed + 1024 * this.tick) % 1e6;
      t.progress = Math.min(0.999, t.progress + 0.001);
      t.state = STATES[(STATES.indexOf(t.state) + 1) % STATES.length];
      changed[hash] = { dlspeed: t.dlspeed, upspeed: t.upspeed, progress: t.progress, state: t.state };
    }
    return { rid: this.rid, torrents: changed, server_state: this.server() };
  }

  server() {
    return { connection_status: 'connected', dht_nodes: 0, free_space_on_disk: 1e11, dl_info_speed: this.tick * 1000, up_info_speed: 10, use_alt_speed_limits: false };
  }

  handle(req, res) {
    const url = new URL(req.url, 'http://x');
    const p = url.pathname;
    if (p.startsWith('/api/v2/')) {
      const ep = p.slice(8);
      if (ep === 'sync/maindata') return send(res, 200, JSON.stringify(this.maindata(Number(url.searchParams.get('rid') ?? 0))), 'application/json');
      if (ep === 'app/version') return send(res, 200, 'v4.5.2');
      if (ep === 'app/preferences') return send(res, 200, JSON.stringify({ save_path: '/downloads/' }), 'application/json');
      return send(res, 200, req.method === 'GET' ? '{}' : 'Ok.');
    }
    const file = path.join(this.dir, p === '/' ? 'index.html' : path.normalize(p).replace(/^([/\\])+/, ''));
    if (!file.startsWith(this.dir) || !existsSync(file) || !statSync(file).isFile()) return send(res, 404, 'not found');
    const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : file.endsWith('.svg') ? 'image/svg+xml' : 'text/html';
    return send(res, 200, readFileSync(file), type);
  }
}

function send(res, status, body, type = 'text/plain') {
  res.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
  res.end(body);
}

// In the page: time from the arrival of each incremental maindata reply until the store and the
// components have taken it (timer after all microtasks) and until style and layout are done.
const INSTRUMENT = () => {
  window.__bench = [];
  const orig = window.fetch;
  window.fetch = async (...a) => {
    const res = await orig(...a);
    const url = String(a[0] instanceof Request ? a[0].url : a[0]);
    if (!url.includes('sync/maindata') || url.includes('rid=0')) return res;
    const json = res.json.bind(res);
    res.json = async () => {
      const data = await json();
      const t0 = performance.now();
      setTimeout(() => {
        const t1 = performance.now();
        void document.body.offsetHeight;
        const t2 = performance.now();
        window.__bench.push({ script: t1 - t0, layout: t2 - t1 });
      }, 0);
      return data;
    };
    return res;
  };
};

async function run_size(context, base, engine, n) {
  engine.reset(n);
  const page = await context.newPage();
  await page.addInitScript(INSTRUMENT);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const t_load = Date.now();
  await page.goto(base);
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-hash]').length === n, n, { timeout: 120000 });
  const first_ms = Date.now() - t_load;
  // Let one incremental pass settle before measuring.
  await page.waitForFunction(() => window.__bench.length >= 1, null, { timeout: 60000 });
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  if (PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  const before = await metrics();
  const start_count = await page.evaluate(() => window.__bench.length);
  await page.waitForFunction((c) => window.__bench.length >= c, start_count + PASSES, { timeout: 30000 + PASSES * 5000 });
  const after = await metrics();
  if (PROFILE) print_profile((await cdp.send('Profiler.stop')).profile, n);
  const samples = (await page.evaluate(() => window.__bench)).slice(start_count, start_count + PASSES);
  await page.close();
  const per = (k) => ((after[k] - before[k]) * 1000) / PASSES;
  const total = samples.map((s) => s.script + s.layout).sort((a, b) => a - b);
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  return {
    n,
    first_ms,
    mean_ms: mean(total),
    median_ms: total[Math.floor(total.length / 2)],
    max_ms: total[total.length - 1],
    script_ms: mean(samples.map((s) => s.script)),
    layout_ms: mean(samples.map((s) => s.layout)),
    cdp_script_ms: per('ScriptDuration'),
    cdp_style_ms: per('RecalcStyleDuration'),
    cdp_layout_ms: per('LayoutDuration'),
  };
}

// Top functions by self time over the measured passes, idle and GC left out.
function print_profile(profile, n) {
  const self = new Map();
  const dt = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
  });
  const top = [...self].filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)')).sort((a, b) => b[1] - a[1]).slice(0, 15);
  console.log(`  profile at ${n} torrents, ms per pass by self time:`);
  for (const [k, ms] of top) console.log(`    ${(ms / PASSES).toFixed(2).padStart(7)}  ${k}`);
}

const { dir, cleanup } = page_dir();
const engine = new StubEngine(dir);
const server = createServer((req, res) => engine.handle(req, res));
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(path.join(tmpdir(), 'kivo-bench-browser-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  viewport: { width: 1400, height: 900 },
});
try {
  console.log(`sync pass cost, ${PASSES} passes each, ${CHANGED * 100}% of the torrents changed per pass (ms)`);
  console.log('torrents  first-render  mean  median  max   | in page: store+components  style+layout | CDP per pass: script  style  layout');
  for (const n of SIZES) {
    const r = await run_size(context, base, engine, n);
    const f = (v) => v.toFixed(1).padStart(6);
    console.log(
      `${String(r.n).padStart(8)}  ${String(r.first_ms).padStart(12)}  ${f(r.mean_ms)} ${f(r.median_ms)} ${f(r.max_ms)} |` +
        `        ${f(r.script_ms)}              ${f(r.layout_ms)}   |          ${f(r.cdp_script_ms)} ${f(r.cdp_style_ms)} ${f(r.cdp_layout_ms)}`,
    );
  }
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  cleanup();
}
