import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { ApiError, EngineTimeout } from '../../api';
import { add_torrent_file, engine_ids } from './file_adds';

const fixture = (name: string) =>
  new Uint8Array(readFileSync(path.join(import.meta.dirname, '../../parsing/fixtures', name)));

// The ids of Debian's libtorrent: SHA-1 of `info`, and the first 20 bytes of its SHA-256 where the
// torrent has v2 metadata. The engine lists a v1 torrent under the first, the others under the second.
const IDS: Array<[string, string, string[]]> = [
  ['v1', 'sample-album.torrent', ['93d111e85975c296deca27cdef6c1c55f7ab7da4']],
  [
    'hybrid',
    'hybrid-album.torrent',
    ['fa743dd9cda68954711c720fbd1b10582ade2e1c', 'c50095bbe3e3f454fbb6b76caabbf7ea8c246aa5'],
  ],
  [
    'v2 only',
    'v2-album.torrent',
    ['b793fd2c9083226c07d6eb0b4dec5af454e39e19', '8eaa30bab46def6e56fe3cea0979906eb54ac37e'],
  ],
];

describe('engine_ids', () => {
  it.each(IDS)('gives the ids a %s torrent may be listed under', async (_label, name, ids) => {
    expect(await engine_ids(fixture(name))).toEqual(ids);
  });

  it('gives none for bytes that hold no info dictionary', async () => {
    for (const bytes of ['', 'not bencode', 'd4:name1:xe', 'd4:infoi1ee'])
      expect(await engine_ids(new TextEncoder().encode(bytes))).toEqual([]);
  });
});

describe('add_torrent_file', () => {
  const hybrid = () => new File([fixture('hybrid-album.torrent')], 'hybrid.torrent');
  const refused = () => Promise.reject(new ApiError(200, 'Fails.'));
  // An engine that lists the torrent from the `listed_from`th question on.
  const api = (add: () => Promise<unknown>, listed_from = Infinity) => {
    let asked = 0;
    return {
      addFiles: vi.fn(add),
      torrentHashes: vi.fn(async (ids: readonly string[]) => (++asked >= listed_from ? [ids[ids.length - 1]] : [])),
    };
  };

  it('resolves "added" when the engine takes it, without asking what it lists', async () => {
    const a = api(async () => {});
    expect(await add_torrent_file(hybrid(), a, 3, 0)).toBe('added');
    expect(a.torrentHashes).not.toHaveBeenCalled();
  });

  it('resolves "listed" when the engine refused it and lists it by either id, also only after a while', async () => {
    for (const from of [1, 3]) {
      const a = api(refused, from);
      expect(await add_torrent_file(hybrid(), a, 3, 0)).toBe('listed');
      expect(a.torrentHashes).toHaveBeenCalledTimes(from);
      expect(a.torrentHashes).toHaveBeenLastCalledWith(IDS[1][2]);
    }
  });

  it('rejects with the refusal when the engine does not list it, or the file holds no torrent', async () => {
    const a = api(refused);
    await expect(add_torrent_file(hybrid(), a, 3, 0)).rejects.toMatchObject({ status: 200, message: 'Fails.' });
    expect(a.torrentHashes).toHaveBeenCalledTimes(3);
    const b = api(refused, 1);
    await expect(add_torrent_file(new File(['junk'], 'junk.torrent'), b, 3, 0)).rejects.toBeInstanceOf(ApiError);
    expect(b.torrentHashes).not.toHaveBeenCalled();
    // A question that fails counts as not listed.
    const c = { addFiles: refused, torrentHashes: vi.fn(() => Promise.reject(new EngineTimeout(1))) };
    await expect(add_torrent_file(hybrid(), c, 2, 0)).rejects.toMatchObject({ message: 'Fails.' });
  });

  it('passes any other failure on as it came, without asking', async () => {
    for (const failure of [
      new ApiError(415, 'Unsupported Media Type'),
      new EngineTimeout(30000),
      new TypeError('Load failed'),
    ]) {
      const a = api(() => Promise.reject(failure), 1);
      await expect(add_torrent_file(hybrid(), a, 3, 0)).rejects.toBe(failure);
      expect(a.torrentHashes).not.toHaveBeenCalled();
    }
  });
});
