import { describe, expect, it } from 'vitest';
import { date_cell, site_cell } from './cells';

describe('result cells', () => {
  it.each([
    [undefined, '-'],
    [0, '-'],
    [-5, '-'],
    [Number.NaN, '-'],
    ['1700000000', '-'],
    [new Date(2024, 0, 5, 12).getTime() / 1000, '2024-01-05'],
  ])('date of %s is %s', (v, text) => {
    expect(date_cell(v)).toBe(text);
  });

  it.each([
    ['https://www.example.org/path?q=1', 'www.example.org'],
    ['http://127.0.0.1:8500/', '127.0.0.1'],
    ['example site', 'example site'],
    ['', '—'],
    [undefined, '—'],
  ])('site of %s is %s', (v, text) => {
    expect(site_cell(v)).toBe(text);
  });
});
