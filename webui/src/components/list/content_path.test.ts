import { describe, expect, it } from 'vitest';
import { torrent_content_path } from './content_path';

describe('torrent_content_path', () => {
  it.each([
    [{ content_path: '/dl/a', save_path: '/x', name: 'a' }, '/dl/a'],
    [{ content_path: '', save_path: 'C:\\dl\\', name: 'film' }, 'C:\\dl\\film'],
    [{ content_path: '', save_path: 'C:\\dl', name: 'film' }, 'C:\\dl\\film'],
    [{ save_path: '/home/u/dl/', name: 'film' }, '/home/u/dl/film'],
    [{ save_path: '/home/u/dl', name: 'film' }, '/home/u/dl/film'],
    [{ content_path: '', save_path: '', name: 'film' }, null],
    [{ name: 'film' }, null],
  ])('%j gives %s', (t, expected) => {
    expect(torrent_content_path(t)).toBe(expected);
  });
});
