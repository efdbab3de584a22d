import { describe, expect, it } from 'vitest';
import { is_absolute_path } from './native_path';

describe('is_absolute_path', () => {
  // The engine moves data given any other path into a folder under its own default folder.
  it.each([
    ['/srv/films', true],
    ['/', true],
    ['C:\\Films', true],
    ['d:/films', true],
    ['\\\\server\\share', true],
    ['relative/dir', false],
    ['./films', false],
    ['~/Downloads', false],
    ['films', false],
    ['C:', false],
    ['C:films', false],
    ['', false],
  ])('%j: %s', (path, absolute) => {
    expect(is_absolute_path(path)).toBe(absolute);
  });
});
