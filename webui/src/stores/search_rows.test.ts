import { describe, expect, it } from 'vitest';
import type { SearchResult } from '../api';
import { search_rows, site_host, type RowOptions } from './search_rows';

const R = (fileName: string, extra: Partial<SearchResult> = {}): SearchResult => ({ fileName, ...extra });

const RESULTS: SearchResult[] = [
  R('Beta Linux', { fileSize: 300, nbSeeders: 5, pubDate: 1_700_000_000, siteUrl: 'https://b.example' }),
  R('alpha linux', { fileSize: 100, nbSeeders: 0, pubDate: 1_600_000_000, siteUrl: 'https://a.example' }),
  R('Gamma', { fileSize: 200, siteUrl: 'not an address' }),
  R('delta LINUX', { fileSize: 100, nbSeeders: 12, pubDate: 0, siteUrl: 'https://c.example/x' }),
  R('epsilon', { nbSeeders: -1 }),
];

const base: RowOptions = { filterText: '', hideDead: false, sortKey: 'seeds', sortDir: 'desc' };
const names = (o: Partial<RowOptions>) => search_rows(RESULTS, { ...base, ...o }).map((r) => r.fileName);

describe('search_rows', () => {
  it.each([
    [
      'seeds, most first (missing and negative count as 0)',
      { sortKey: 'seeds', sortDir: 'desc' },
      ['delta LINUX', 'Beta Linux', 'alpha linux', 'Gamma', 'epsilon'],
    ],
    [
      'seeds, fewest first',
      { sortKey: 'seeds', sortDir: 'asc' },
      ['epsilon', 'alpha linux', 'Gamma', 'Beta Linux', 'delta LINUX'],
    ],
    [
      'name A to Z, regardless of case',
      { sortKey: 'name', sortDir: 'asc' },
      ['alpha linux', 'Beta Linux', 'delta LINUX', 'epsilon', 'Gamma'],
    ],
    [
      'size, largest first; ties keep the engine order',
      { sortKey: 'size', sortDir: 'desc' },
      ['Beta Linux', 'Gamma', 'alpha linux', 'delta LINUX', 'epsilon'],
    ],
    [
      'size, smallest first; ties keep the engine order',
      { sortKey: 'size', sortDir: 'asc' },
      ['epsilon', 'alpha linux', 'delta LINUX', 'Gamma', 'Beta Linux'],
    ],
    [
      'date, newest first; missing dates last',
      { sortKey: 'date', sortDir: 'desc' },
      ['Beta Linux', 'alpha linux', 'delta LINUX', 'Gamma', 'epsilon'],
    ],
    [
      'site by host name',
      { sortKey: 'site', sortDir: 'asc' },
      ['epsilon', 'alpha linux', 'Beta Linux', 'delta LINUX', 'Gamma'],
    ],
  ] as const)('sorts by %s', (_n, o, expected) => {
    expect(names(o)).toEqual(expected);
  });

  it.each([
    [
      'a filter matching inside names regardless of case',
      { filterText: '  LiNuX ' },
      ['delta LINUX', 'Beta Linux', 'alpha linux'],
    ],
    ['"Seeded only", dropping 0, -1 and missing seeders', { hideDead: true }, ['delta LINUX', 'Beta Linux']],
    ['both', { filterText: 'linux', hideDead: true, sortKey: 'name', sortDir: 'asc' }, ['Beta Linux', 'delta LINUX']],
    ['a filter that matches nothing', { filterText: 'zzz' }, []],
  ] as const)('keeps the rows of %s', (_n, o, expected) => {
    expect(names(o)).toEqual(expected);
  });

  it('reads results with missing or mistyped fields without failing', () => {
    const odd = [
      {} as SearchResult,
      R('x', { fileSize: 'big' as unknown as number, nbSeeders: '3' as unknown as number }),
    ];
    expect(search_rows(odd, { ...base, filterText: 'x', hideDead: false }).length).toBe(1);
    expect(search_rows(odd, { ...base, hideDead: true })).toEqual([]);
    for (const sortKey of ['name', 'size', 'seeds', 'date', 'site'] as const) {
      expect(search_rows(odd, { ...base, sortKey }).length).toBe(2);
    }
  });

  it('leaves the results list as it was', () => {
    const before = RESULTS.map((r) => r.fileName);
    names({ sortKey: 'name', sortDir: 'asc' });
    expect(RESULTS.map((r) => r.fileName)).toEqual(before);
  });
});

describe('site_host', () => {
  it.each([
    ['https://tracker.example.org/search?q=1', 'tracker.example.org'],
    ['http://127.0.0.1:8500', '127.0.0.1'],
    ['just text', 'just text'],
    ['', ''],
    [undefined, ''],
    [42, ''],
  ])('%s gives %s', (url, host) => {
    expect(site_host(url)).toBe(host);
  });
});
