import { describe, expect, it, vi } from 'vitest';
import { show_open_failure } from './open_failure';

describe('show_open_failure', () => {
  it.each([
    ['/home/u/Downloads/film.mkv', 'film.mkv'],
    ['/home/u/Downloads/Album/', 'Album'],
    ['D:\\Films\\a.iso', 'a.iso'],
    ['/', '/'],
  ])('names %s as %s, with the reason as its body', (path, name) => {
    const show = vi.fn();
    show_open_failure(path, 'no application', { show }, (k, p) => `${k} ${p?.name}`);
    expect(show).toHaveBeenCalledWith({ kind: 'error', title: `error.openFailed ${name}`, body: 'no application' });
  });
});
