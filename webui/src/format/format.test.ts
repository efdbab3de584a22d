import { describe, expect, it } from 'vitest';
import { ETA_INFINITY, format_datetime, format_eta, format_ratio, format_size, format_speed } from './format';

describe('formatters', () => {
  it.each([
    [format_size, 0, '0 B'],
    [format_size, 1023, '1023 B'],
    [format_size, 1536, '1.5 KiB'],
    [format_size, 1048575, '1024.0 KiB'],
    [format_size, 3 * 2 ** 60, '3072.0 PiB'],
    [format_size, 5 * 2 ** 30, '5.0 GiB'],
    [format_size, -1, '—'],
    [format_size, NaN, '—'],
    [format_size, Infinity, '—'],
    [format_size, '12', '—'],
    [format_speed, 2048, '2.0 KiB/s'],
    [format_speed, 0, '0 B/s'],
    [format_eta, 0, '0s'],
    [format_eta, 42, '42s'],
    [format_eta, 59, '59s'],
    [format_eta, 60, '1m 0s'],
    [format_eta, 307, '5m 7s'],
    [format_eta, 3600, '1h 0m'],
    [format_eta, 12000, '3h 20m'],
    [format_eta, 86400, '1d 0h'],
    [format_eta, 187200, '2d 4h'],
    [format_eta, ETA_INFINITY - 1, '99d 23h'],
    [format_eta, ETA_INFINITY, '∞'],
    [format_eta, -1, '∞'],
    [format_ratio, 0, '0.00'],
    [format_ratio, 1.234, '1.23'],
    [format_ratio, 99.999, '100.00'],
    [format_ratio, 100, '∞'],
    [format_ratio, Infinity, '∞'],
    [format_ratio, NaN, '∞'],
    [format_datetime, 0, '—'],
    [format_datetime, -5, '—'],
    [format_datetime, undefined, '—'],
  ] as [(v: any) => string, unknown, string][])('%o(%o) = %s', (fn, input, expected) => {
    expect(fn(input)).toBe(expected);
  });

  it('writes a real time in the page locale', () => {
    expect(format_datetime(1700000000)).toBe(new Date(1700000000 * 1000).toLocaleString());
  });
});
