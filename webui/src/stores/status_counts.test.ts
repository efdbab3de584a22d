import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import type { Torrent } from '../api';
import { count_statuses } from './torrent_list';
import { TorrentStore } from './torrents.svelte';

function store() {
  const api = {
    maindata: vi.fn(),
    firstMaindata: vi.fn(() => null),
    login: vi.fn(),
    logout: vi.fn(),
    getPreferences: vi.fn(),
    remove: vi.fn(),
    removeKeepalive: vi.fn(),
  };
  return new TorrentStore({ api, toasts: { show: vi.fn(() => 1) }, translate: (k) => k });
}

const HASHES = ['a', 'b', 'c', 'd', 'e', 'f'];
const hash = fc.constantFrom(...HASHES);
const partial = fc.record(
  {
    state: fc.constantFrom(
      'downloading',
      'stalledDL',
      'uploading',
      'stalledUP',
      'stoppedDL',
      'pausedUP',
      'error',
      'moving',
    ),
    progress: fc.constantFrom(0, 0.5, 1),
    dlspeed: fc.constantFrom(0, 10),
    upspeed: fc.constantFrom(0, 3),
    dl_limit: fc.nat(5),
  },
  { requiredKeys: [] },
);
const step = fc.oneof(
  fc.record({ kind: fc.constant('change' as const), torrents: fc.dictionary(hash, partial) }),
  fc.record({ kind: fc.constant('remove' as const), hashes: fc.array(hash, { maxLength: 2 }) }),
  fc.record({ kind: fc.constant('full' as const), torrents: fc.dictionary(hash, partial) }),
  fc.record({ kind: fc.constant('hide' as const), hash }),
  fc.record({ kind: fc.constant('unhide' as const), hash }),
);

describe('status counts', () => {
  // No timer is involved: 300 runs of up to 25 passes each are pure work, about 0.4 s alone, which a
  // machine busy with parallel builds and suites can stretch past the default 5 s.
  it(
    'match a count over every torrent after any run of passes, removals, full updates and hidden rows',
    { timeout: 60_000 },
    () => {
      fc.assert(
        fc.property(
          fc.array(step, { maxLength: 25 }),
          fc.array(fc.boolean(), { minLength: 25, maxLength: 25 }),
          (steps, reads) => {
            const s = store();
            let rid = 1;
            s.applyMainData({
              rid,
              full_update: true,
              torrents: { a: { state: 'downloading' }, b: { state: 'stoppedDL', progress: 1 } },
            });
            expect(s.statusCounts).toEqual(count_statuses(s.torrents, s.hiding));
            steps.forEach((st, i) => {
              rid++;
              if (st.kind === 'change')
                s.applyMainData({ rid, torrents: st.torrents as Record<string, Partial<Torrent>> });
              else if (st.kind === 'remove') s.applyMainData({ rid, torrents_removed: st.hashes });
              else if (st.kind === 'full')
                s.applyMainData({ rid, full_update: true, torrents: st.torrents as Record<string, Partial<Torrent>> });
              else if (st.kind === 'hide') s.hiding.add(st.hash);
              else s.hiding.delete(st.hash);
              // Not every pass is read: changes noted over several passes add up.
              if (reads[i]) expect(s.statusCounts).toEqual(count_statuses(s.torrents, s.hiding));
            });
            expect(s.statusCounts).toEqual(count_statuses(s.torrents, s.hiding));
          },
        ),
        { numRuns: 300 },
      );
    },
  );
});
