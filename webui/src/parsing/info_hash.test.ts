import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { magnet_info_hash, torrent_info_hash } from './info_hash';

// Made with mktorrent from e2e/fixtures/sample-album and copied here, so that the web tests stand
// alone; the hash is the one qbittorrent-nox 4.5.2 listed the torrent under.
const SAMPLE = join(__dirname, 'fixtures/sample-album.torrent');
const SAMPLE_HASH = '93d111e85975c296deca27cdef6c1c55f7ab7da4';

describe('torrent_info_hash', () => {
  it('equals the hash the engine reports for the fixture', async () => {
    expect(await torrent_info_hash(new Uint8Array(readFileSync(SAMPLE)))).toBe(SAMPLE_HASH);
  });

  it('hashes the raw info bytes, also when keys are out of order', async () => {
    // Re-encoding would sort the keys and change the hash; the raw span must be used.
    const info = 'd6:lengthi1e4:name1:x12:piece lengthi16384e6:pieces0:e';
    const unsorted = 'd4:name1:x6:lengthi1e12:piece lengthi16384e6:pieces0:e';
    const sha1 = async (s: string) =>
      Array.from(new Uint8Array(await crypto.subtle.digest('SHA-1', new TextEncoder().encode(s))))
        .map((b) => b.toString(16).padStart(2, '0'))
        .join('');
    const enc = (s: string) => new TextEncoder().encode(`d8:announce1:a4:info${s}e`);
    expect(await torrent_info_hash(enc(info))).toBe(await sha1(info));
    expect(await torrent_info_hash(enc(unsorted))).toBe(await sha1(unsorted));
  });

  it.each([
    // The hashes qbittorrent-nox 4.5.2 listed the python3-libtorrent fixtures under.
    ['v2-only', 'v2-album.torrent', '8eaa30bab46def6e56fe3cea0979906eb54ac37e'],
    ['hybrid, by its v2 hash', 'hybrid-album.torrent', 'c50095bbe3e3f454fbb6b76caabbf7ea8c246aa5'],
  ])('equals the hash the engine reports for a %s torrent', async (_label, file, hash) => {
    expect(await torrent_info_hash(new Uint8Array(readFileSync(join(__dirname, 'fixtures', file))))).toBe(hash);
  });

  it('is null for a file without info', async () => {
    expect(await torrent_info_hash(new TextEncoder().encode('d1:a1:be'))).toBeNull();
    expect(await torrent_info_hash(new TextEncoder().encode('junk'))).toBeNull();
  });
});

describe('magnet_info_hash', () => {
  it.each([
    [`magnet:?xt=urn:btih:${SAMPLE_HASH}&dn=x`, SAMPLE_HASH],
    [`magnet:?dn=x&xt=urn:btih:${SAMPLE_HASH.toUpperCase()}`, SAMPLE_HASH],
    ['MAGNET:?xt=urn:btih:SPIRD2CZOXBJNXWKE7G663A4KX32W7NE', SAMPLE_HASH],
    ['magnet:?xt=urn:btih:spird2czoxbjnxwke7g663a4kx32w7ne', SAMPLE_HASH],
    [`magnet:?xt=urn:btmh:1220${'ab'.repeat(32)}`, 'ab'.repeat(20)],
    // A hybrid torrent's link: the engine lists it under the v2 hash.
    [`magnet:?xt=urn:btmh:1220${'ab'.repeat(32)}&xt=urn:btih:${SAMPLE_HASH}`, 'ab'.repeat(20)],
    [`magnet:?xt=urn:btih:${SAMPLE_HASH}&xt=urn:btmh:1220${'ab'.repeat(32)}`, 'ab'.repeat(20)],
    [`magnet:?xt=urn:btih:${SAMPLE_HASH}&xt=urn:btih:${'c'.repeat(40)}`, SAMPLE_HASH],
    [`magnet:?xt.1=urn:btih:${SAMPLE_HASH}`, SAMPLE_HASH],
    ['magnet:?xt=urn:btih:1234', null],
    ['magnet:?dn=nothing', null],
    [`http://example/x?xt=urn:btih:${SAMPLE_HASH}`, null],
  ])('%s -> %s', (link, expected) => {
    expect(magnet_info_hash(link)).toBe(expected);
  });
});
