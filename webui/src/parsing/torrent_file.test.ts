import { describe, expect, it } from 'vitest';
import { parse_torrent_file, strip_root_folder } from './torrent_file';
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
    expect(parse_torrent_file(torrent({ length: 3 }))?.files).toEqual([
      { path: 'torrent', size: 3, index: 0 },
    ]);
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
