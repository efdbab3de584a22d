// Fuzz loop of the page's bencode and .torrent reader, bounded in time (KIVO_WEB_FUZZ_SECONDS, default
// 10, shared by the three properties): the reader throws nothing but its own parse error, takes
// time linear in nested input, and reads every generated valid torrent as Debian's libtorrent (the
// engine's library, through python3-libtorrent) does: name, files and info-hash.
// Run with `npm run fuzz`; KIVO_WEB_FUZZ_SEED repeats a run.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { bdecode, ParseError } from './bencode';
import { torrent_info_hash } from './info_hash';
import { read_torrent_file, parse_torrent_file } from './torrent_file';
import { bencode, type BencodeInput } from './test_support';

const BUDGET_MS = Number(process.env.KIVO_WEB_FUZZ_SECONDS ?? 10) * 1000;
const SEED = process.env.KIVO_WEB_FUZZ_SEED ? Number(process.env.KIVO_WEB_FUZZ_SEED) : Date.now() % 2 ** 31;
const PIECE = 16384;
const enc = new TextEncoder();

// Path elements libtorrent keeps as they are: letters (also outside ASCII), digits, - and _.
const element = fc
  .array(fc.constantFrom(...'abcxyzABZ0189-_éß한日'), { minLength: 1, maxLength: 10 })
  .map((chars) => chars.join(''));

interface Case {
  name: string;
  utf8_name?: string;
  files: { path: string[]; utf8_path?: string[]; length: number }[] | null;
  length: number;
  pads: boolean;
}

const no_prefix_clash = (paths: string[][]) =>
  paths.every((a, i) => paths.every((b, j) => i === j || a.length >= b.length || a.join('/') !== b.slice(0, a.length).join('/')));

const file_list = fc
  .uniqueArray(fc.array(element, { minLength: 1, maxLength: 3 }), { minLength: 1, maxLength: 8, selector: (p) => p.join('/') })
  .filter(no_prefix_clash)
  .chain((paths) =>
    fc.tuple(
      ...paths.map((path) =>
        fc.record({
          path: fc.constant(path),
          utf8_path: fc.option(fc.array(element, { minLength: path.length, maxLength: path.length }), { nil: undefined }),
          length: fc.integer({ min: 0, max: 70000 }),
        }),
      ),
    ),
  )
  .filter((files) => files.some((f) => f.length > 0))
  // Paths unique after path.utf-8 replaces path, also without regard to case: libtorrent renames a
  // file whose path differs from another's only in case (the page shows the torrent's own names,
  // and matches files to the engine's by index).
  .filter((files) => new Set(files.map((f) => (f.utf8_path ?? f.path).join('/').toLowerCase())).size === files.length)
  .filter((files) => no_prefix_clash(files.map((f) => (f.utf8_path ?? f.path).map((e) => e.toLowerCase()))));

const valid_case: fc.Arbitrary<Case> = fc.record({
  name: element,
  utf8_name: fc.option(element, { nil: undefined }),
  files: fc.option(file_list, { nil: null }),
  length: fc.integer({ min: 1, max: 200000 }),
  pads: fc.boolean(),
});

/** Keys in byte order, as a .torrent must have them. */
function dict(entries: Record<string, BencodeInput | undefined>): Record<string, BencodeInput> {
  const out: Record<string, BencodeInput> = {};
  const keys = Object.keys(entries).filter((k) => entries[k] !== undefined);
  const bytes = (k: string) => Array.from(enc.encode(k));
  keys.sort((a, b) => {
    const x = bytes(a);
    const y = bytes(b);
    for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
    return x.length - y.length;
  });
  for (const k of keys) out[k] = entries[k]!;
  return out;
}

function build(c: Case): Uint8Array {
  let total = c.length;
  let files: BencodeInput[] | undefined;
  if (c.files) {
    files = [];
    total = 0;
    for (const [i, f] of c.files.entries()) {
      files.push(dict({ length: f.length, path: f.path, 'path.utf-8': f.utf8_path }));
      total += f.length;
      // Padding up to the next piece after every file but the last.
      const pad = (PIECE - (total % PIECE)) % PIECE;
      if (c.pads && pad > 0 && i + 1 < c.files.length) {
        files.push(dict({ attr: 'p', length: pad, path: ['.pad', String(pad)] }));
        total += pad;
      }
    }
  }
  const pieces = new Uint8Array(20 * Math.ceil(total / PIECE)).fill(0x61);
  const info = dict({
    files,
    length: files ? undefined : c.length,
    name: c.name,
    'name.utf-8': c.utf8_name,
    'piece length': PIECE,
    pieces,
  });
  return bencode(dict({ announce: 'http://127.0.0.1:1/announce', info }));
}

/** What the page should read from a case: the files without padding, named as libtorrent names them. */
function libtorrent_read(torrents: Uint8Array[]): { name?: string; files?: { path: string; size: number }[]; hash?: string; error?: string }[] {
  const script = join(__dirname, 'libtorrent_read.py');
  const input = torrents.map((t) => Buffer.from(t).toString('base64')).join('\n') + '\n';
  const run = spawnSync('/usr/bin/python3', [script], { input, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(`python3-libtorrent is needed (scripts/install-deps.sh): ${run.stderr}`);
  return run.stdout.trim().split('\n').map((line) => JSON.parse(line));
}

// Valid torrents, then the same with a cut, a changed byte, an inserted byte or a repeated slice.
const mutated = fc
  .tuple(valid_case.map(build), fc.nat(), fc.nat(255), fc.constantFrom('cut', 'flip', 'insert', 'repeat'))
  .map(([bytes, at, byte, how]) => {
    const i = at % (bytes.length + 1);
    if (how === 'cut') return bytes.slice(0, i);
    if (how === 'flip') return bytes.map((b, j) => (j === i ? byte : b));
    if (how === 'insert') return Uint8Array.from([...bytes.slice(0, i), byte, ...bytes.slice(i)]);
    return Uint8Array.from([...bytes.slice(0, i), ...bytes.slice(Math.max(0, i - 40))]);
  });
const tokens = fc
  .array(fc.constantFrom('d', 'l', 'i', 'e', ':', '-', '0', '1', '2', '9', '4:info', '4:name', '5:files', '4:path', '6:length', 'x'), {
    maxLength: 300,
  })
  .map((parts) => enc.encode(parts.join('')));
const any_bytes = fc.oneof(fc.uint8Array({ maxLength: 600 }), tokens, mutated);

function only_parse_errors(bytes: Uint8Array): void {
  bdecode(bytes);
  try {
    read_torrent_file(bytes);
  } catch (e) {
    if (!(e instanceof ParseError)) throw e;
  }
  parse_torrent_file(bytes);
}

/**
 * Least processor time of five runs, in milliseconds: processor time rather than wall time, which
 * on a busy machine is mostly waiting. The loop runs in a process of its own (vitest.fuzz.config.ts).
 */
function time_of(bytes: Uint8Array): number {
  let best = Infinity;
  for (let k = 0; k < 5; k++) {
    const start = process.cpuUsage();
    parse_torrent_file(bytes);
    const used = process.cpuUsage(start);
    best = Math.min(best, (used.user + used.system) / 1000);
  }
  return best;
}

// Nested input of about n bytes, in the shapes that could cost more than one pass over it.
const SHAPES: Record<string, (n: number) => string> = {
  'lists 100 deep, side by side': (n) => `d4:infod4:name1:n4:deepl${'l'.repeat(98).concat('e'.repeat(98)).repeat(Math.ceil(n / 196))}eee`,
  'dictionaries 100 deep, side by side': (n) =>
    `d4:infod4:name1:n4:deepl${'d1:k'.repeat(98).concat('i1e', 'e'.repeat(98)).repeat(Math.ceil(n / 493))}eee`,
  'lists opened, never closed': (n) => 'l'.repeat(n),
  'nested lists of long strings': (n) => `d4:infod4:name1:n4:deepl${`l${'9:aaaaaaaaa'.repeat(20)}e`.repeat(Math.ceil(n / 222))}eee`,
  'digits without a colon': (n) => `d4:infod4:name${'7'.repeat(n)}`,
  'an integer without its end': (n) => `d4:infod6:lengthi${'5'.repeat(n)}`,
};

describe('the .torrent reader under fuzzing', () => {
  it('throws nothing but its own parse error', { timeout: BUDGET_MS + 60000 }, () => {
    fc.assert(fc.property(any_bytes, (bytes) => only_parse_errors(bytes)), {
      seed: SEED,
      numRuns: Number.MAX_SAFE_INTEGER,
      interruptAfterTimeLimit: BUDGET_MS * 0.4,
    });
  });

  it('takes time linear in the size of nested input', { timeout: BUDGET_MS + 60000 }, () => {
    const n = 4000;
    for (const [shape, make] of Object.entries(SHAPES)) {
      const small = time_of(enc.encode(make(n)));
      const large = time_of(enc.encode(make(8 * n)));
      // Eight times the input: linear work takes about eight times as long, quadratic work 64 times.
      // Sizes the young generation holds: beyond it, copying the growing tree adds a step that is the
      // collector's, not the reader's.
      expect(large, `${shape}: ${small.toFixed(2)} ms, then ${large.toFixed(2)} ms`).toBeLessThan(24 * small + 5);
    }
  });

  it('reads every generated valid torrent as libtorrent does', { timeout: BUDGET_MS + 60000 }, async () => {
    const end = Date.now() + BUDGET_MS * 0.5;
    let seed = SEED;
    let checked = 0;
    while (Date.now() < end || checked === 0) {
      const cases = fc.sample(valid_case, { numRuns: 100, seed: seed++ });
      const torrents = cases.map(build);
      const expected = libtorrent_read(torrents);
      for (const [i, bytes] of torrents.entries()) {
        const want = expected[i];
        const context = `seed ${seed - 1}, case ${JSON.stringify(cases[i])}, libtorrent read ${JSON.stringify(want)}`;
        expect(want.error, context).toBeUndefined();
        const got = parse_torrent_file(bytes);
        expect(got?.name, context).toBe(want.name);
        expect(got?.files.map((f) => ({ path: f.path, size: f.size })), context).toEqual(want.files);
        expect(got?.files.map((f) => f.index), context).toEqual(want.files!.map((_, k) => k));
        expect(await torrent_info_hash(bytes), context).toBe(want.hash);
        checked++;
      }
    }
    console.log(`libtorrent and the page agreed on ${checked} generated torrents`);
  });
});
