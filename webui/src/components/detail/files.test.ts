import { describe, expect, it } from 'vitest';
import { native_join } from '../common/native_path';
import { can_open_file, file_base } from './files';

describe('native_join', () => {
  it.each([
    ['C:\\Downloads\\', 'Show/ep1.mkv', 'C:\\Downloads\\Show\\ep1.mkv'],
    ['C:\\Downloads', 'a.iso', 'C:\\Downloads\\a.iso'],
    ['/data', 'a/b.iso', '/data/a/b.iso'],
    ['/data/', 'a/b.iso', '/data/a/b.iso'],
    ['/', 'a', '/a'],
  ])('%s with %s gives %s', (base, rel, path) => {
    expect(native_join(base, rel)).toBe(path);
  });
});

describe('files', () => {
  it.each([
    [{ priority: 1, progress: 1 }, true],
    [{ priority: 7, progress: 1 }, true],
    [{ priority: 0, progress: 1 }, false],
    [{ priority: 1, progress: 0.999 }, false],
  ])('%j can be opened: %s', (f, ok) => {
    expect(can_open_file(f)).toBe(ok);
  });

  it.each([
    ['a finished torrent with no incomplete folder', { save_path: '/dl', progress: 1 }, null, '/dl'],
    ['the properties when the store has no save path', {}, { save_path: '/p' }, '/p'],
    [
      'an unfinished torrent inside the incomplete folder',
      { save_path: '/dl', download_path: '/tmp/inc', content_path: '/tmp/inc/Show', progress: 0.4 },
      null,
      '/tmp/inc',
    ],
    [
      'a finished torrent, moved out of the incomplete folder',
      { save_path: '/dl', download_path: '/tmp/inc', content_path: '/dl/Show', progress: 1 },
      null,
      '/dl',
    ],
    // A file included again after the torrent had finished: the content path still says save_path.
    [
      'an unfinished torrent whose data never moved',
      { save_path: '/dl', download_path: '/tmp/inc', content_path: '/dl/Show', progress: 0.5 },
      null,
      '/dl',
    ],
    [
      'a save path inside the incomplete folder',
      { save_path: '/inc/films', download_path: '/inc', content_path: '/inc/films/Show', progress: 0.5 },
      null,
      '/inc/films',
    ],
    [
      'no content path: unfinished means the incomplete folder',
      { save_path: '/dl', progress: 0.5 },
      { download_path: '/tmp/inc' },
      '/tmp/inc',
    ],
    ['nothing known', undefined, null, null],
  ])('%s', (_, torrent, props, base) => {
    expect(file_base(torrent, props)).toBe(base);
  });
});
