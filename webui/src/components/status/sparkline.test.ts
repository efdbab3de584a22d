import { describe, expect, it } from 'vitest';
import { sparkline_path } from './sparkline';

describe('sparkline_path', () => {
  it.each([
    [[], ''],
    [[7], ''],
    [[0, 5], 'M 0.0 16.0 L 60.0 0.0'],
    [[0, 0, 0], 'M 0.0 16.0 L 60.0 16.0'],
    // A level run keeps its two ends; a rise or fall keeps every point.
    [[2, 2, 2, 4, 4], 'M 0.0 8.0 L 30.0 8.0 L 45.0 0.0 L 60.0 0.0'],
    [[4, 0, 4, 0], 'M 0.0 0.0 L 20.0 16.0 L 40.0 0.0 L 60.0 16.0'],
    // The maximum is at least 1, so fractional speeds stay near the bottom.
    [[0.5, 0], 'M 0.0 8.0 L 60.0 16.0'],
    [[100, 50, 25, 0], 'M 0.0 0.0 L 20.0 8.0 L 40.0 12.0 L 60.0 16.0'],
  ])('%j gives %s', (values, expected) => {
    expect(sparkline_path(values)).toBe(expected);
  });

  it('keeps the same path for a flat line however many samples it holds', () => {
    const paths = new Set([2, 3, 10, 60].map((n) => sparkline_path(new Array<number>(n).fill(0))));
    expect([...paths]).toEqual(['M 0.0 16.0 L 60.0 16.0']);
  });

  it('spreads sixty samples across the width', () => {
    const path = sparkline_path(Array.from({ length: 60 }, (_, i) => i));
    const points = path.split(/ (?=[ML])/);
    expect(points).toHaveLength(60);
    expect(points.at(-1)).toBe('L 60.0 0.0');
  });
});
