// Measures what one sync pass costs the page (script, style and layout) with 1,000, 5,000 and
// 10,000 torrents, where each pass changes speed, progress and state of 10% of them.
//
// A stub engine on a free port serves the built page and generated sync/maindata replies; the page
// runs in Debian's Chromium. Run from the repository root after the test build (build-test/, or KIVO_BUILD):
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
  // KIVO_BENCH_PAGE: another built page folder (the one holding index.html), e.g. an unminified build.
  const built = process.env.KIVO_BENCH_PAGE ?? path.join(process.env.KIVO_BUILD ?? path.join(root, 'build-test'), 'webui/private');
  if (existsSync(path.join(built, 'index.html'))) return { dir: built, cleanup: () => {} };
  const tmp = mkdtempSync(path.join(tmpdir(), 'kivo-bench-page-'));
  execFileSync(process.execPath, [path.join(root, 'scripts/build-webui.mjs'), tmp], { stdio: 'ignore' });
  return { dir: path.join(tmp, 'private'), cleanup: () => rmSync(tmp, { recursive: true, force: true }) };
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

// In the page: a user-timing mark when the body of each incremental maindata reply has been read,
// just before the page parses it and the store takes it. The trace then shows what the main thread
// did from there until it went idle.
const INSTRUMENT = () => {
  let pass = 0;
  const read = Response.prototype.arrayBuffer;
  Response.prototype.arrayBuffer = async function () {
    const body = await read.call(this);
    if (this.url.includes('sync/maindata') && !this.url.includes('rid=0')) performance.mark(`kivo-sync-${++pass}`);
    return body;
  };
};

const SCRIPT = new Set(['FunctionCall', 'EvaluateScript', 'V8.Execute', 'RunMicrotasks', 'TimerFire', 'FireAnimationFrame', 'EventDispatch']);
const STYLE = new Set(['UpdateLayoutTree', 'RecalculateStyles', 'ParseAuthorStyleSheet']);
const LAYOUT = new Set(['Layout', 'UpdateLayerTree', 'PrePaint', 'HitTest', 'IntersectionObserverController::computeIntersections']);
const PAINT = new Set(['Paint', 'PaintImage', 'Layerize', 'Commit', 'RasterTask']);
const GC = new Set(['MinorGC', 'MajorGC', 'V8.GC_SCAVENGER', 'BlinkGC.AtomicPhase', 'V8.GCScavenger', 'V8.GCFinalizeMC']);

/**
 * Per pass: the busy time of the page's main thread from the mark until it has been idle for a
 * while (the frame that shows the change included), and how that time splits.
 */
function passes_from_trace(events) {
  const marks = events.filter((e) => e.name?.startsWith('kivo-sync-') && (e.ph === 'R' || e.ph === 'I' || e.ph === 'n' || e.ph === 'b'));
  if (marks.length === 0) return [];
  const main = marks[0].tid;
  const pid = marks[0].pid;
  const onMain = events.filter((e) => e.pid === pid && e.tid === main && e.ph === 'X' && typeof e.dur === 'number');
  // Top-level tasks ("RunTask" holds the microtask checkpoint that follows each task).
  const tasks = onMain.filter((e) => e.name === 'RunTask').sort((a, b) => a.ts - b.ts);
  const result = [];
  for (const m of marks.sort((a, b) => a.ts - b.ts)) {
    // The task that holds the mark and the tasks after it, up to and including the first frame that
    // paints (the frame that shows the change).
    const paints = onMain.filter((e) => (e.name === 'Paint' || e.name === 'Commit' || e.name === 'Layerize') && e.ts > m.ts);
    const first_paint = paints.length ? Math.min(...paints.map((e) => e.ts)) : Infinity;
    let busy = 0;
    // Thread time (CPU) of the same tasks: less inflated than wall time on a loaded machine.
    let cpu = 0;
    const window_tasks = [];
    for (const t of tasks) {
      if (t.ts + t.dur < m.ts) continue;
      if (t.ts > first_paint) break;
      const from = Math.max(t.ts, m.ts);
      busy += t.ts + t.dur - from;
      cpu += (t.tdur ?? t.dur) * ((t.ts + t.dur - from) / Math.max(1, t.dur));
      window_tasks.push([from, t.ts + t.dur]);
    }
    // Time of an event inside the window (an event may start before the mark, in the same task).
    const clipped = (e) => window_tasks.reduce((acc, [x, y]) => acc + Math.max(0, Math.min(y, e.ts + e.dur) - Math.max(x, e.ts)), 0);
    const inside = (e) => clipped(e) > 0;
    const sum = (set) => onMain.filter((e) => set.has(e.name)).reduce((acc, e) => acc + clipped(e), 0) / 1000;
    // Script events nest; count the union of their spans.
    const spans = onMain.filter((e) => SCRIPT.has(e.name) && inside(e)).map((e) => [e.ts, e.ts + e.dur]).sort((x, y) => x[0] - y[0]);
    const merged = [];
    for (const [x, y] of spans) {
      if (merged.length && x <= merged[merged.length - 1][1]) merged[merged.length - 1][1] = Math.max(merged[merged.length - 1][1], y);
      else merged.push([x, y]);
    }
    const script = merged.reduce((acc, [x, y]) => acc + clipped({ ts: x, dur: y - x }), 0);
    if (process.env.BENCH_DEBUG) {
      const names = new Map();
      for (const e of onMain) if (inside(e) && !e.name.endsWith('RunTask')) names.set(e.name, (names.get(e.name) ?? 0) + e.dur / 1000);
      console.log([...names].sort((a, b) => b[1] - a[1]).slice(0, 14).map(([k, v]) => `${k}=${v.toFixed(1)}`).join(' '));
    }
    result.push({ total: busy / 1000, cpu: cpu / 1000, script: script / 1000, style: sum(STYLE), layout: sum(LAYOUT), paint: sum(PAINT), gc: sum(GC) });
  }
  return result;
}

async function run_size(context, base, engine, n) {
  engine.reset(n);
  const page = await context.newPage();
  await page.addInitScript(INSTRUMENT);
  const cdp = await context.newCDPSession(page);
  const t_load = Date.now();
  await page.goto(base);
  await page.waitForFunction((n) => document.querySelectorAll('tr[data-hash]').length === n, n, { timeout: 120000, polling: 250 });
  const first_ms = Date.now() - t_load;
  // One incremental pass settles before measuring.
  await page.waitForTimeout(2500);
  const heap = await heap_cost(cdp, n);
  if (PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  const events = [];
  cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
  const finished = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', {
    categories: 'devtools.timeline,blink.user_timing,v8,disabled-by-default-devtools.timeline,toplevel,blink.gc',
    transferMode: 'ReportEvents',
  });
  await page.waitForTimeout(PASSES * 1000 + 1500);
  await cdp.send('Tracing.end');
  await finished;
  if (PROFILE) print_profile((await cdp.send('Profiler.stop')).profile, n);
  await page.close();
  const passes = passes_from_trace(events).slice(0, PASSES);
  const mean = (k) => passes.reduce((a, p) => a + p[k], 0) / passes.length;
  const totals = passes.map((p) => p.total).sort((a, b) => a - b);
  return {
    n,
    first_ms,
    count: passes.length,
    mean_ms: mean('total'),
    median_ms: totals[Math.floor(totals.length / 2)],
    max_ms: totals[totals.length - 1],
    cpu_ms: mean('cpu'),
    cpu_median_ms: [...passes].map((p) => p.cpu).sort((a, b) => a - b)[Math.floor(passes.length / 2)],
    script_ms: mean('script'),
    style_ms: mean('style'),
    layout_ms: mean('layout'),
    paint_ms: mean('paint'),
    gc_ms: mean('gc'),
    ...heap,
  };
}

// What the rendered list costs every garbage collection: an idle page still gets full collections
// (after its first render, under memory pressure), and each one traces every DOM node and script
// object. Main-thread CPU time of one forced full collection, best of three.
async function heap_cost(cdp, n) {
  await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  let gc = Infinity;
  for (let i = 0; i < 3; i++) {
    const before = await metrics();
    await cdp.send('HeapProfiler.collectGarbage');
    const after = await metrics();
    gc = Math.min(gc, (after.TaskDuration - before.TaskDuration) * 1000);
  }
  const m = await metrics();
  await cdp.send('Performance.disable');
  return { nodes_per_row: m.Nodes / n, heap_mb: m.JSHeapUsedSize / 2 ** 20, full_gc_ms: gc };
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
  console.log(`main-thread time per sync pass, from the reply to the painted frame, ${CHANGED * 100}% of the torrents changed per pass (ms)`);
  console.log('torrents  passes  first-render |  mean  median    max | script  style  layout  paint     gc | cpu mean median | nodes/row heap MB full GC');
  for (const n of SIZES) {
    const r = await run_size(context, base, engine, n);
    const f = (v) => v.toFixed(1).padStart(6);
    console.log(
      `${String(r.n).padStart(8)}  ${String(r.count).padStart(6)}  ${String(r.first_ms).padStart(12)} |${f(r.mean_ms)} ${f(r.median_ms)} ${f(r.max_ms)} |` +
        `${f(r.script_ms)} ${f(r.style_ms)} ${f(r.layout_ms)} ${f(r.paint_ms)} ${f(r.gc_ms)} | ${f(r.cpu_ms)} ${f(r.cpu_median_ms)} |` +
        `${f(r.nodes_per_row)}    ${f(r.heap_mb)} ${f(r.full_gc_ms)}`,
    );
  }
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  cleanup();
}
