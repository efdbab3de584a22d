import { describe, expect, it } from 'vitest';
import { clamp_detail_height, stored_detail_height } from './height';

describe('detail panel height', () => {
  it.each([
    [null, 256],
    ['0', 256],
    ['abc', 256],
    ['-40', 256],
    ['900', 900],
    ['300', 300],
  ])('stored %j starts at %d', (stored, height) => {
    expect(stored_detail_height(stored)).toBe(height);
  });

  it.each([
    // height asked for, window height -> height
    [356, 800, 356],
    [100, 800, 140],
    [700, 800, 620],
    [200, 250, 140],
  ])('%d in a window %d high gives %d', (h, win, want) => {
    expect(clamp_detail_height(h, win)).toBe(want);
  });
});
