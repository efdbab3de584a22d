// Fuzz loop of the page's bencode and .torrent reader, bounded in time (KIVO_WEB_FUZZ_SECONDS, default
// 10, shared by the three properties): the reader throws nothing but its own parse error, takes
// time linear in nested input, and reads every generated valid torrent (v1, v2-only and hybrid) as
// Debian's libtorrent (the engine's library, through python3-libtorrent) does: name, files as the
// engine writes them (cleaned, cut past 240 bytes, invalid UTF-8 replaced, a folder whose name it
// drops named by the hash), their order, and the hash the engine lists the torrent under.
// Run with `npm run fuzz`; KIVO_WEB_FUZZ_SEED repeats a run.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { bdecode, ParseError } from './bencode';
import { torrent_info_hash } from './info_hash';
import { engine_path_element, read_torrent_file, parse_torrent_file } from './torrent_file';
import { bencode, raw, type BencodeInput, type Raw } from './test_support';

const BUDGET_MS = Number(process.env.KIVO_WEB_FUZZ_SECONDS ?? 10) * 1000;
const SEED = process.env.KIVO_WEB_FUZZ_SEED ? Number(process.env.KIVO_WEB_FUZZ_SEED) : Date.now() % 2 ** 31;
const PIECE = 16384;
const enc = new TextEncoder();

// Path elements: letters (also outside ASCII), digits, - and _, and what the engine changes or keeps
// before it writes a name: control characters, DEL and dots. (NUL, slashes and backslashes, which
// libtorrent takes apart in ways of its own beyond single elements, are left to the unit tests.)
const short_element = fc
  .array(
    fc.oneof(
      { weight: 6, arbitrary: fc.constantFrom(...'abcxyzABZ0189-_éß한日') },
      fc.constantFrom('\t', '\n', '\u0001', '\u001f', '\u007f', '.'),
    ),
    {
      minLength: 1,
      maxLength: 10,
    },
  )
  .map((chars) => enc.encode(chars.join('')));

// Bytes that are no UTF-8: stray continuation bytes, lead bytes without their continuation or
// with a wrong one, overlong forms, surrogates, code points past U+10FFFF and bytes no UTF-8 has.
const invalid = fc.constantFrom(
  [0x80],
  [0xbf],
  [0xff],
  [0xfe],
  [0xfc, 0x80],
  [0xc3],
  [0xc3, 0x41],
  [0xe2, 0x82],
  [0xe2, 0x82, 0x41],
  [0xf0, 0x9f, 0x98],
  [0xc0, 0xaf],
  [0xe0, 0x80, 0xaf],
  [0xed, 0xa0, 0x80],
  [0xf4, 0x90, 0x80, 0x80],
  [0xf8, 0x88, 0x80, 0x80, 0x80],
);
const text_bytes = (chars: string[]) => Array.from(enc.encode(chars.join('')));
const broken_element = fc
  .array(fc.oneof({ weight: 3, arbitrary: fc.constantFrom(...'abz.é日😀').map((c) => text_bytes([c])) }, invalid), {
    minLength: 1,
    maxLength: 8,
  })
  .map((parts) => Uint8Array.from(parts.flat()));

// Elements around the engine's cut at 240 bytes: a run of one- to four-byte characters, with or
// without an extension of 1 to 12 bytes, with other dots and invalid bytes on the way.
const long_element = fc
  .tuple(
    fc.constantFrom('L', 'é', '€', '😀', 'aé'),
    fc.integer({ min: 55, max: 300 }),
    fc.option(broken_element, { nil: undefined }),
    fc.option(fc.array(fc.constantFrom(...'abtxz0.é'), { minLength: 0, maxLength: 11 }), { nil: undefined }),
    fc.integer({ min: 200, max: 260 }),
  )
  .map(([unit, count, broken, extension, at]) => {
    const run = text_bytes(Array(count).fill(unit));
    const middle = broken ? [...run.slice(0, at), ...broken, ...run.slice(at)] : run;
    return Uint8Array.from([...middle, ...(extension ? text_bytes(['.', ...extension]) : [])]);
  });

const element = fc.oneof({ weight: 6, arbitrary: short_element }, broken_element, long_element);

type Path = Uint8Array[];

interface Case {
  name: Uint8Array;
  utf8_name?: Uint8Array;
  files: { path: Path; utf8_path?: Path; length: number }[] | null;
  length: number;
  pads: boolean;
  version: 'v1' | 'v2' | 'hybrid';
}

/** A path compared by its bytes. */
const path_id = (path: (Uint8Array | string)[]) =>
  path.map((e) => (typeof e === 'string' ? e : Array.from(e).join(','))).join('/');

const no_prefix_clash = (paths: (Uint8Array | string)[][]) =>
  paths.every((a, i) =>
    paths.every((b, j) => i === j || a.length >= b.length || path_id(a) !== path_id(b.slice(0, a.length))),
  );

/** A path as the engine writes it: elements cleaned, dropped ones left out. */
const cleaned = (path: Path) => path.map((e) => engine_path_element(e)).filter((e): e is string => e !== null);

const file_list = fc
  .uniqueArray(fc.array(element, { minLength: 1, maxLength: 3 }), { minLength: 1, maxLength: 8, selector: path_id })
  .filter(no_prefix_clash)
  .chain((paths) =>
    fc.tuple(
      ...paths.map((path) =>
        fc.record({
          path: fc.constant(path),
          utf8_path: fc.option(fc.array(element, { minLength: path.length, maxLength: path.length }), {
            nil: undefined,
          }),
          length: fc.integer({ min: 0, max: 70000 }),
        }),
      ),
    ),
  )
  .filter((files) => files.some((f) => f.length > 0))
  // Paths unique once path.utf-8 replaces path and the engine has cleaned them, also without
  // regard to case: libtorrent renames a file whose path differs from another's only in case (the
  // page matches files to the engine's by index).
  // Elements the engine drops ("." and ".."), which libtorrent follows with quirks of its own
  // next to a name ending in a dot, are left to the unit tests.
  .filter((files) => files.every((f) => (f.utf8_path ?? f.path).every((e) => engine_path_element(e) !== null)))
  .filter(
    (files) =>
      new Set(
        files.map((f) =>
          cleaned(f.utf8_path ?? f.path)
            .join('/')
            .toLowerCase(),
        ),
      ).size === files.length,
  )
  .filter((files) => no_prefix_clash(files.map((f) => cleaned(f.utf8_path ?? f.path).map((e) => e.toLowerCase()))))
  // A v2 file tree holds each path once, uncleaned: two paths that differ only before cleaning
  // still share their directories here.
  .filter((files) => no_prefix_clash(files.map((f) => f.utf8_path ?? f.path)));

// Names, also ones the engine drops entirely ("..", or nothing left once cleaned), which name a
// torrent of several files by its hash; a torrent of one file with such a name the engine refuses.
const name = fc.oneof(
  { weight: 8, arbitrary: element },
  fc.constantFrom('..', '.', '/', '\u202e.\u200f', '.\u0000.').map((n) => enc.encode(n)),
);
const kept = (n: Uint8Array) => engine_path_element(n) !== null;

const valid_case: fc.Arbitrary<Case> = fc
  .record({
    name,
    utf8_name: fc.option(name, { nil: undefined }),
    files: fc.option(file_list, { nil: null }),
    length: fc.integer({ min: 1, max: 200000 }),
    pads: fc.boolean(),
    version: fc.constantFrom('v1', 'v2', 'hybrid'),
  })
  // A single file's name is its file's: one the engine drops it refuses, and a v2 tree key is its name uncleaned.
  .filter((c) => c.files !== null || kept(c.utf8_name ?? c.name));

const bytes_of = (text: string | Uint8Array) => Array.from(typeof text === 'string' ? enc.encode(text) : text);
function byte_order(a: string | Uint8Array, b: string | Uint8Array): number {
  const x = bytes_of(a);
  const y = bytes_of(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

/** Keys in byte order, as a .torrent must have them. */
function dict(entries: Record<string, BencodeInput | undefined>): Record<string, BencodeInput> {
  const out: Record<string, BencodeInput> = {};
  const keys = Object.keys(entries).filter((k) => entries[k] !== undefined);
  keys.sort(byte_order);
  for (const k of keys) out[k] = entries[k]!;
  return out;
}

const ROOT_HASH = new Uint8Array(32).fill(0x72);

/** A bencoded dictionary with its keys in byte order, also keys such as "18" that an object would put first. */
function ordered_dict(entries: [string | Uint8Array, Uint8Array][]): Raw {
  const sorted = [...entries].sort((a, b) => byte_order(a[0], b[0]));
  const parts = [enc.encode('d'), ...sorted.flatMap(([k, v]) => [bencode(k), v]), enc.encode('e')];
  return raw(Uint8Array.from(parts.flatMap((p) => Array.from(p))));
}

/** The v2 file tree of the files: a dictionary per directory; a file is { "": { length, pieces root } }. */
function file_tree(files: { path: Path; length: number }[]): Raw {
  // Directories by the bytes of their keys.
  type Dir = Map<string, [Uint8Array, Dir | number]>;
  const root: Dir = new Map();
  for (const f of files) {
    let dir = root;
    for (const e of f.path.slice(0, -1)) {
      const id = path_id([e]);
      if (!dir.has(id)) dir.set(id, [e, new Map()]);
      dir = dir.get(id)![1] as Dir;
    }
    const last = f.path[f.path.length - 1];
    dir.set(path_id([last]), [last, f.length]);
  }
  const encode = (dir: Dir): Raw =>
    ordered_dict(
      [...dir.values()].map(([k, v]) => [
        k,
        typeof v === 'number'
          ? bencode({ '': dict({ length: v, 'pieces root': v > 0 ? ROOT_HASH : undefined }) })
          : encode(v).bytes,
      ]),
    );
  return encode(root);
}

function build(c: Case): Uint8Array {
  const v2 = c.version !== 'v1';
  // A v2 tree has no path.utf-8: its paths are the ones the case means. Its files come in the
  // tree's order, which a hybrid's v1 list must repeat, with padding to the next piece between them.
  const case_files = c.files?.map((f) => (v2 ? { path: f.utf8_path ?? f.path, length: f.length } : f));
  if (v2)
    case_files?.sort((a, b) => {
      for (let i = 0; i < Math.min(a.path.length, b.path.length); i++) {
        const order = byte_order(a.path[i], b.path[i]);
        if (order !== 0) return order;
      }
      return a.path.length - b.path.length;
    });
  const pads = c.pads || c.version === 'hybrid';
  let total = c.length;
  let files: BencodeInput[] | undefined;
  if (case_files && c.version !== 'v2') {
    files = [];
    total = 0;
    for (const [i, f] of case_files.entries()) {
      files.push(dict({ length: f.length, path: f.path, 'path.utf-8': 'utf8_path' in f ? f.utf8_path : undefined }));
      total += f.length;
      // Padding up to the next piece after every file but the last.
      const pad = (PIECE - (total % PIECE)) % PIECE;
      if (pads && pad > 0 && i + 1 < case_files.length) {
        files.push(dict({ attr: 'p', length: pad, path: ['.pad', String(pad)] }));
        total += pad;
      }
    }
  }
  const single_key = c.utf8_name ?? c.name;
  const tree = v2 ? file_tree(case_files ?? [{ path: [single_key], length: c.length }]) : undefined;
  const pieces = c.version === 'v2' ? undefined : new Uint8Array(20 * Math.ceil(total / PIECE)).fill(0x61);
  const info = dict({
    'file tree': tree,
    files,
    length: case_files || c.version === 'v2' ? undefined : c.length,
    'meta version': v2 ? 2 : undefined,
    name: c.name,
    'name.utf-8': c.utf8_name,
    'piece length': PIECE,
    pieces,
  });
  return bencode(dict({ announce: 'http://127.0.0.1:1/announce', info }));
}

/** Bytes in a failure report: their UTF-8, with each byte of an invalid sequence as \\xNN. */
const readable = (_key: string, v: unknown) =>
  v instanceof Uint8Array
    ? Array.from(v, (b) =>
        b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : `\\x${b.toString(16).padStart(2, '0')}`,
      ).join('')
    : v;

/** What the page should read from a case: the files without padding, named as libtorrent names them. */
function libtorrent_read(
  torrents: Uint8Array[],
): { name?: string; files?: { path: string; size: number }[]; hash?: string; error?: string }[] {
  const script = join(__dirname, 'libtorrent_read.py');
  const input = torrents.map((t) => Buffer.from(t).toString('base64')).join('\n') + '\n';
  const run = spawnSync('/usr/bin/python3', [script], { input, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (run.status !== 0) throw new Error(`python3-libtorrent is needed (scripts/install-deps.sh): ${run.stderr}`);
  return run.stdout
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line));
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
  .array(
    fc.constantFrom(
      'd',
      'l',
      'i',
      'e',
      ':',
      '-',
      '0',
      '1',
      '2',
      '9',
      '4:info',
      '4:name',
      '5:files',
      '4:path',
      '6:length',
      'x',
    ),
    {
      maxLength: 300,
    },
  )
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
  'lists 100 deep, side by side': (n) =>
    `d4:infod4:name1:n4:deepl${'l'
      .repeat(98)
      .concat('e'.repeat(98))
      .repeat(Math.ceil(n / 196))}eee`,
  'dictionaries 100 deep, side by side': (n) =>
    `d4:infod4:name1:n4:deepl${'d1:k'
      .repeat(98)
      .concat('i1e', 'e'.repeat(98))
      .repeat(Math.ceil(n / 493))}eee`,
  'lists opened, never closed': (n) => 'l'.repeat(n),
  'nested lists of long strings': (n) =>
    `d4:infod4:name1:n4:deepl${`l${'9:aaaaaaaaa'.repeat(20)}e`.repeat(Math.ceil(n / 222))}eee`,
  'digits without a colon': (n) => `d4:infod4:name${'7'.repeat(n)}`,
  'an integer without its end': (n) => `d4:infod6:lengthi${'5'.repeat(n)}`,
};

describe('the .torrent reader under fuzzing', () => {
  it('throws nothing but its own parse error', { timeout: BUDGET_MS + 60000 }, () => {
    fc.assert(
      fc.property(any_bytes, (bytes) => only_parse_errors(bytes)),
      {
        seed: SEED,
        numRuns: Number.MAX_SAFE_INTEGER,
        interruptAfterTimeLimit: BUDGET_MS * 0.4,
      },
    );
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
        const context = `seed ${seed - 1}, case ${JSON.stringify(cases[i], readable)}, libtorrent read ${JSON.stringify(want)}`;
        expect(want.error, context).toBeUndefined();
        const got = parse_torrent_file(bytes);
        expect(got?.name, context).toBe(want.name);
        expect(
          got?.files.map((f) => ({ path: f.path, size: f.size })),
          context,
        ).toEqual(want.files);
        expect(
          got?.files.map((f) => f.index),
          context,
        ).toEqual(want.files!.map((_, k) => k));
        expect(await torrent_info_hash(bytes), context).toBe(want.hash);
        checked++;
      }
    }
    console.log(`libtorrent and the page agreed on ${checked} generated torrents`);
  });
});
