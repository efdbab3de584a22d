import { describe, expect, it } from 'vitest';
import { LIMIT_MAX_KIB, bytes_to_kib, kib_to_bytes, limit_note } from './limits';

describe('speed limits', () => {
  // The engine stores 2147483648 bytes/s and more as unlimited, and a global 1.5 KiB/s as 1 KiB/s.
  it.each([
    [100, 102400, null],
    [0, 0, null],
    [null, 0, null],
    [Number.NaN, 0, null],
    [-5, 0, { key: 'limit.keptUnlimited', params: {} }],
    [1.5, 1024, { key: 'limit.keptWhole', params: { value: 1 } }],
    [0.5, 0, { key: 'limit.keptWhole', params: { value: 0 } }],
    [LIMIT_MAX_KIB, 2147482624, null],
    [LIMIT_MAX_KIB + 1, 2147482624, { key: 'limit.keptMax', params: { max: LIMIT_MAX_KIB } }],
    [99999999999, 2147482624, { key: 'limit.keptMax', params: { max: LIMIT_MAX_KIB } }],
    [Number.POSITIVE_INFINITY, 2147482624, { key: 'limit.keptMax', params: { max: LIMIT_MAX_KIB } }],
  ])('%s KiB/s is sent as %i bytes per second, and the field says %o', (kib, bytes, note) => {
    const sent = kib_to_bytes(kib);
    expect(sent).toBe(bytes);
    expect(sent).toBeLessThan(2 ** 31 - 1);
    expect(String(sent)).toMatch(/^\d+$/);
    expect(limit_note(kib)).toEqual(note);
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
