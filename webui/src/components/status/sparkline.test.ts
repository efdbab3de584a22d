import { describe, expect, it } from 'vitest';
import { sparkline_path } from './sparkline';

describe('sparkline_path', () => {
  it.each([
    [[], ''],
    [[7], ''],
    [[0, 5], 'M 0.0 16.0 L 60.0 0.0'],
    [[0, 0, 0], 'M 0.0 16.0 L 30.0 16.0 L 60.0 16.0'],
    // The maximum is at least 1, so fractional speeds stay near the bottom.
    [[0.5, 0], 'M 0.0 8.0 L 60.0 16.0'],
    [[100, 50, 25, 0], 'M 0.0 0.0 L 20.0 8.0 L 40.0 12.0 L 60.0 16.0'],
  ])('%j gives %s', (values, expected) => {
    expect(sparkline_path(values)).toBe(expected);
  });

  it('spreads sixty samples across the width', () => {
    const path = sparkline_path(Array.from({ length: 60 }, (_, i) => i));
    const points = path.split(/ (?=[ML])/);
    expect(points).toHaveLength(60);
    expect(points.at(-1)).toBe('L 60.0 0.0');
  });
});
