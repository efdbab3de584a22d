import { describe, expect, it } from 'vitest';
import { ENGINE_LIMIT_MAX, bytes_to_kib, kib_to_bytes } from './limits';

describe('speed limits', () => {
  it.each([
    [100, 102400],
    [0, 0],
    [-5, 0],
    [null, 0],
    [Number.NaN, 0],
    // Fractions and huge values become whole bytes the engine can hold; never "1024.5" or "1e+21".
    [1.0005, 1025],
    [0.0001, 0],
    [1e18, ENGINE_LIMIT_MAX],
    [Number.POSITIVE_INFINITY, ENGINE_LIMIT_MAX],
  ])('%s KiB/s is sent as %i bytes per second', (kib, bytes) => {
    const sent = kib_to_bytes(kib);
    expect(sent).toBe(bytes);
    expect(String(sent)).toMatch(/^\d+$/);
  });

  it.each([
    [102400, 100],
    [102912, 101],
    [0, 0],
    [-1, 0],
    [undefined, 0],
  ])('an engine limit of %s shows %i', (bytes, kib) => {
    expect(bytes_to_kib(bytes)).toBe(kib);
  });
});
