import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { FILE_LIST_LIMIT, listable_torrent_file, parse_torrent_file, strip_root_folder } from './torrent_file';
import { bencode, raw, type BencodeInput } from './test_support';

const enc = new TextEncoder();
type V = BencodeInput;
const be = (v: V) => new TextDecoder().decode(bencode(v));
const bytes = (s: string) => enc.encode(s);
const torrent = (info: V) => bytes(be({ announce: 'http://t/a', info }));
const nested = (levels: number) => 'l'.repeat(levels) + 'e'.repeat(levels);

describe('parse_torrent_file', () => {
  it('reads a single-file torrent as one record named after the torrent', () => {
    expect(parse_torrent_file(torrent({ name: 'a.iso', length: 1234, pieces: 'x' }))).toEqual({
      name: 'a.iso',
      files: [{ path: 'a.iso', size: 1234, index: 0 }],
      totalSize: 1234,
    });
  });

  it('joins the name and path elements of a multi-file torrent, in list order', () => {
    const info = {
      name: 'album',
      files: [
        { length: 10, path: ['cd1', 'one.flac'] },
        { length: 20, path: ['two.flac'] },
        { length: 5, path: [] },
      ],
    };
    expect(parse_torrent_file(torrent(info))).toEqual({
      name: 'album',
      files: [
        { path: 'album/cd1/one.flac', size: 10, index: 0 },
        { path: 'album/two.flac', size: 20, index: 1 },
        { path: 'album', size: 5, index: 2 },
      ],
      totalSize: 35,
    });
  });

  it('prefers name.utf-8 and path.utf-8, and names a nameless torrent "torrent"', () => {
    const info = {
      'name.utf-8': 'Café',
      name: 'Caf?',
      files: [{ length: 1, path: ['x?'], 'path.utf-8': ['xé'] }],
    };
    expect(parse_torrent_file(torrent(info))?.files[0].path).toBe('Café/xé');
    expect(parse_torrent_file(torrent({ length: 3 }))?.files).toEqual([{ path: 'torrent', size: 3, index: 0 }]);
  });

  it.each([
    ['missing single-file length', { name: 'n' }, 0],
    ['text single-file length', { name: 'n', length: 'big' }, 0],
    ['non-numeric integer', { name: 'n', length: raw('ixe') }, 0],
    ['empty integer', { name: 'n', length: raw('ie') }, 0],
    ['negative length', { name: 'n', length: -5 }, 0],
    ['text length in a file list', { name: 'n', files: [{ length: '7', path: ['f'] }] }, 0],
  ])('gives size 0 for a %s', (_label, info, size) => {
    const parsed = parse_torrent_file(torrent(info));
    expect(parsed?.files[0].size).toBe(size);
    expect(parsed?.totalSize).toBe(size);
  });

  it.each([
    ['info', 'd4:infod4:name3:old4:name3:new6:lengthi1eee'],
    ['the root', 'd4:infod4:name1:a6:lengthi1ee4:infod4:name1:b6:lengthi2eee'],
    ['a file entry', 'd4:infod4:name1:n5:filesld6:lengthi1e6:lengthi2e4:pathl1:feeeee'],
  ])('refuses a key given twice in %s: the engine would read the first', (_label, raw) => {
    expect(parse_torrent_file(bytes(raw))).toBeNull();
  });

  it('leaves padding files out and numbers the real files as the engine does', () => {
    const info: V = {
      name: 'album',
      files: [
        { length: 10, path: ['a'] },
        { attr: 'p', length: 16374, path: ['.pad', '16374'] },
        { attr: 'x', length: 20, path: ['b'] },
        { attr: 'hp', length: 1, path: ['.pad', '1'] },
        { length: 30, path: ['c'] },
      ],
    };
    expect(parse_torrent_file(torrent(info))).toEqual({
      name: 'album',
      files: [
        { path: 'album/a', size: 10, index: 0 },
        { path: 'album/b', size: 20, index: 1 },
        { path: 'album/c', size: 30, index: 2 },
      ],
      totalSize: 60,
    });
  });

  it('ignores data after the root dictionary', () => {
    const raw = bytes(be({ info: { name: 'n', length: 1 } }) + 'garbage:::i');
    expect(parse_torrent_file(raw)?.name).toBe('n');
  });

  it('reads nesting down to level 100 and refuses level 101', () => {
    // root = level 0, info = 1, the first list = 2: 99 lists end at level 100.
    const at = (levels: number) => bytes(`d4:infod4:name1:n4:deep${nested(levels)}ee`);
    expect(parse_torrent_file(at(99))?.name).toBe('n');
    expect(parse_torrent_file(at(100))).toBeNull();
  });

  it.each([
    ['no info', bytes(be({ announce: 'x' }))],
    ['info that is not a dictionary', bytes(be({ info: 'x' }))],
    ['a root that is not a dictionary', bytes(be(['info']))],
    ['an empty file list', torrent({ name: 'n', files: [] })],
    ['a path that is not a list', torrent({ name: 'n', files: [{ length: 1, path: 'f' }] })],
    ['a negative string length', bytes('d4:infod4:name-1:xee')],
    ['a string running past the end', bytes('d4:infod4:name99:xee')],
    ['a string length without a colon', bytes('d4:infod4:name5')],
    ['a non-numeric string length', bytes('d4:infod4:namex:ee')],
    ['an unterminated integer', bytes('d4:infod6:lengthi12')],
    ['an unterminated list', bytes('d4:infod4:name1:n1:xl1:a')],
    ['an unterminated dictionary', bytes('d4:infod4:name1:n')],
    ['a value missing at the end', bytes('d4:infod4:name')],
    ['no data', new Uint8Array()],
  ])('yields null for %s', (_label, raw) => {
    expect(parse_torrent_file(raw)).toBeNull();
  });
});

// Made by python3-libtorrent (fixtures/make_v2_fixtures.py); the files, sizes and order below are
// libtorrent's reading of them, pads left out.
const fixture = (name: string) => new Uint8Array(readFileSync(join(__dirname, 'fixtures', name)));
const ALBUM = {
  name: 'v2 album',
  files: [
    { path: 'v2 album/disc1/one.bin', size: 150000, index: 0 },
    { path: 'v2 album/disc1/two.bin', size: 60000, index: 1 },
    { path: 'v2 album/readme.txt', size: 1200, index: 2 },
    { path: 'v2 album/Ärger.txt', size: 143000, index: 3 },
  ],
  totalSize: 354200,
};

describe('parse_torrent_file with v2 metadata', () => {
  it.each([
    ['v2-only', 'v2-album.torrent'],
    ['hybrid v1 + v2', 'hybrid-album.torrent'],
  ])('reads a %s torrent as libtorrent does, in its file order', (_label, file) =>
    expect(parse_torrent_file(fixture(file))).toEqual(ALBUM),
  );

  const leaf = (length: number, extra: Record<string, V> = {}): V => ({
    '': { length, 'pieces root': 'r'.repeat(32), ...extra },
  });
  const v2 = (tree: V, name = 'nm') => torrent({ 'file tree': tree, 'meta version': 2, name, 'piece length': 16384 });

  it('walks the file tree depth first, each directory in key order, with zero-length files', () => {
    const tree = { B: leaf(1), a: { z: leaf(2), y: { x: leaf(3) } }, 'a.txt': { '': { length: 0 } }, b: leaf(4) };
    expect(parse_torrent_file(v2(tree))?.files).toEqual([
      { path: 'nm/B', size: 1, index: 0 },
      { path: 'nm/a/z', size: 2, index: 1 },
      { path: 'nm/a/y/x', size: 3, index: 2 },
      { path: 'nm/a.txt', size: 0, index: 3 },
      { path: 'nm/b', size: 4, index: 4 },
    ]);
  });

  it('names a torrent of one file at the top after that file, as the engine does', () => {
    expect(parse_torrent_file(v2({ 'f.bin': leaf(10) }, 'other'))).toEqual({
      name: 'f.bin',
      files: [{ path: 'f.bin', size: 10, index: 0 }],
      totalSize: 10,
    });
    expect(parse_torrent_file(v2({ d: { 'f.bin': leaf(10) } }, 'other'))?.files[0].path).toBe('other/d/f.bin');
  });

  it('reads the v1 keys when the torrent is not v2 or has a v1 file list', () => {
    const tree = { a: leaf(1), b: leaf(2) };
    expect(parse_torrent_file(torrent({ 'file tree': tree, length: 7, 'meta version': 1, name: 'nm' }))?.files).toEqual(
      [{ path: 'nm', size: 7, index: 0 }],
    );
    const hybrid = torrent({ 'file tree': tree, files: [{ length: 5, path: ['v1'] }], 'meta version': 2, name: 'nm' });
    expect(parse_torrent_file(hybrid)?.files).toEqual([{ path: 'nm/v1', size: 5, index: 0 }]);
  });

  it.each([
    ['an empty file tree', {}],
    ['a node that is not a dictionary', { a: 'x' }],
    ['a file node with other keys', { a: { '': { length: 1 }, b: leaf(2) } }],
    ['a file entry that is not a dictionary', { a: { '': 5 } }],
    ['padding in the tree, which the engine refuses', { a: leaf(1), b: leaf(16383, { attr: 'p' }) }],
  ])('yields null for %s', (_label, tree) => {
    expect(parse_torrent_file(v2(tree))).toBeNull();
  });
});

describe('names as the engine writes them', () => {
  it.each([
    [
      'a tab and other control characters become "_"',
      ['spaces  and\ttab.txt', 'a\u0001\u001fb\r\nc'],
      ['spaces  and_tab.txt', 'a__b__c'],
    ],
    [
      'NUL, "/", "\\" and the writing-direction controls go',
      ['a\u0000b', 'c/d\\e', 'f\u202eg\u200eh'],
      ['ab', 'cde', 'fgh'],
    ],
    ['DEL and other characters stay', ['x\u007fy', 'é 日 ...', ' q. '], ['x\u007fy', 'é 日 ...', ' q. ']],
  ])('%s', (_label, names, expected) => {
    const info = { name: 'n', files: names.map((n, i) => ({ length: i + 1, path: [n] })) };
    expect(parse_torrent_file(torrent(info))?.files.map((f) => f.path)).toEqual(expected.map((n) => `n/${n}`));
  });

  it('drops "." and ".." elements and names an empty one "_", in v1 lists and v2 trees alike', () => {
    const v1 = {
      name: 'n',
      files: [
        { length: 1, path: ['.', 'a', '..', 'b'] },
        { length: 2, path: ['', 'c'] },
        { length: 3, path: ['.\u202e.', 'd'] },
      ],
    };
    expect(parse_torrent_file(torrent(v1))?.files.map((f) => f.path)).toEqual(['n/a/b', 'n/_/c', 'n/d']);
    const tree = { 'a\tb': { '': { length: 1 } }, '..': { c: { '': { length: 2 } } } };
    expect(
      parse_torrent_file(torrent({ 'file tree': tree, 'meta version': 2, name: 'n' }))?.files.map((f) => f.path),
    ).toEqual(['n/a_b', 'n/c']);
  });

  it('cleans the torrent name the same way, and shows one the engine would drop as it stands', () => {
    expect(parse_torrent_file(torrent({ name: 'My\tshow', files: [{ length: 1, path: ['e1'] }] }))?.files[0].path).toBe(
      'My_show/e1',
    );
    expect(parse_torrent_file(torrent({ name: 'one\tfile.bin', length: 3 }))).toMatchObject({
      name: 'one_file.bin',
      files: [{ path: 'one_file.bin' }],
    });
    expect(parse_torrent_file(torrent({ name: '..', length: 3 }))?.name).toBe('..');
  });
});

// What libtorrent (python3-libtorrent, the engine's library) names these files and torrents, which
// is what the engine writes on disk.
describe('names the engine cuts or replaces', () => {
  const torrent = (info: V) => bencode({ announce: 'http://t/a', info });
  const b = (...parts: (string | number[])[]) =>
    Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? Array.from(enc.encode(p)) : p)));
  const L = (n: number) => 'L'.repeat(n);
  const e = (n: number) => 'é'.repeat(n);
  const v1_paths = (elements: (string | Uint8Array)[], name: string | Uint8Array = 'n') =>
    parse_torrent_file(torrent({ name, files: elements.map((el, i) => ({ length: i + 1, path: [el] })) }))?.files.map(
      (f) => f.path,
    );
  const v2_paths = (elements: (string | Uint8Array)[]) => {
    const sorted = [...elements].map((el) => (typeof el === 'string' ? enc.encode(el) : el)).sort(Buffer.compare);
    const tree = raw(
      Buffer.concat([
        enc.encode('d'),
        ...sorted.flatMap((el, i) => [bencode(el), bencode({ '': { length: i + 1, 'pieces root': 'r'.repeat(32) } })]),
        enc.encode('e'),
      ]),
    );
    return parse_torrent_file(
      torrent({ 'file tree': tree, 'meta version': 2, name: 'n', 'piece length': 16384 }),
    )?.files.map((f) => f.path);
  };

  it.each([
    ['a long element to 240 bytes, its extension kept', L(300) + '.txt', L(240) + '.txt'],
    ['two-byte characters likewise', e(200) + '.bin', e(120) + '.bin'],
    ['a long element without an extension', L(250), L(240)],
    ['at the first whole character at or past 240 bytes', L(239) + '€' + L(20) + '.tx', L(239) + '€.tx'],
    ['an extension of up to 9 bytes', L(250) + '.' + 'x'.repeat(8), L(240) + '.' + 'x'.repeat(8)],
    ['but not of 10', L(250) + '.' + 'x'.repeat(9), L(240)],
    ['the last dot only', L(250) + '.ab.cd', L(240) + '.cd'],
    ['an extension cleaned on the way', b(L(250), '.t', [0xff], '\u0001/x'), L(240) + '.t__x'],
    ['one "_" for each invalid byte', b('bad', [0xff, 0xfe], '.txt'), 'bad__.txt'],
    ['one "_" for a sequence, as long as its first byte says', b('a', [0xe2, 0x82], 'bc'), 'a_c'],
    ['one "_" for an overlong form or a surrogate', b('a', [0xc0, 0xaf], 'b', [0xed, 0xa0, 0x80]), 'a_b_'],
    ['replaced bytes counting toward the 240', b(L(238), [0xff, 0xfe, 0xfd], 'x'.repeat(20), '.t'), L(238) + '___x.t'],
  ])('cuts or replaces %s, in v1 lists and v2 trees alike', (_label, element, expected) => {
    expect(v1_paths([element])).toEqual([`n/${expected}`]);
    expect(v2_paths([element, '0'])).toEqual(['n/0', `n/${expected}`]);
  });

  it('cuts a long torrent name the same way', () => {
    expect(v1_paths(['a'], L(300))).toEqual([`${L(240)}/a`]);
    expect(parse_torrent_file(torrent({ name: L(300) + '.iso', length: 1 }))?.name).toBe(L(240) + '.iso');
    expect(parse_torrent_file(torrent({ name: b('bad', [0xff], '.iso'), length: 1 }))?.name).toBe('bad_.iso');
  });

  it.each([
    ['".."', '..'],
    ['"."', '.'],
    ['one that cleans to nothing', '/\u202e'],
  ])('names a torrent of several files named %s by the SHA-1 of its info, v1 and v2 alike', (_label, name) => {
    const v1 = {
      files: [
        { length: 1, path: ['a.txt'] },
        { length: 2, path: ['b'] },
      ],
      name,
    };
    const v2 = { 'file tree': { 'a.txt': { '': { length: 1 } }, b: { '': { length: 2 } } }, 'meta version': 2, name };
    for (const info of [v1, v2]) {
      const hash = createHash('sha1').update(bencode(info)).digest('hex');
      expect(parse_torrent_file(torrent(info))).toMatchObject({
        name: hash,
        files: [{ path: `${hash}/a.txt` }, { path: `${hash}/b` }],
      });
    }
  });
});

describe('listable_torrent_file', () => {
  const many = (n: number) =>
    torrent({ name: 'many', files: Array.from({ length: n }, (_, i) => ({ length: 10, path: [`f${i}`] })) });

  it("lists up to the limit, and beyond it gives the torrent's name and total size without the list", () => {
    expect(listable_torrent_file(many(FILE_LIST_LIMIT))).toMatchObject({
      name: 'many',
      totalSize: FILE_LIST_LIMIT * 10,
    });
    expect(listable_torrent_file(many(FILE_LIST_LIMIT))?.info?.files).toHaveLength(FILE_LIST_LIMIT);
    expect(listable_torrent_file(many(FILE_LIST_LIMIT + 1))).toEqual({
      name: 'many',
      totalSize: (FILE_LIST_LIMIT + 1) * 10,
      info: null,
    });
    expect(listable_torrent_file(bytes('not a torrent'))).toBeNull();
  });
});

describe('strip_root_folder', () => {
  it.each([
    ['album', 'album/cd1/a.flac', 'cd1/a.flac'],
    ['album', 'album', 'album'],
    ['album', 'albums/a', 'albums/a'],
    ['album', 'other/album/a', 'other/album/a'],
  ])('strip_root_folder(%s, %s) = %s', (name, path, expected) => {
    expect(strip_root_folder(name, path)).toBe(expected);
  });
});
