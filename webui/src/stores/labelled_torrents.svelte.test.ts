// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import type { MainData } from '../api';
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

describe('labelledTorrents', () => {
  it('is read again only when torrents come or go or a category or tags change', () => {
    const s = store();
    s.applyMainData({
      rid: 1,
      full_update: true,
      torrents: { a: { name: 'a', state: 'downloading' }, b: { name: 'b', category: 'x' } },
    });
    let reads = 0;
    const stop = $effect.root(() => {
      $effect(() => {
        void s.labelledTorrents;
        reads++;
      });
    });
    const pass = (reply: Omit<MainData, 'rid'>) => {
      s.applyMainData({ rid: 2, ...reply });
      flushSync();
      return reads;
    };
    const after_start = pass({});
    expect(after_start).toBe(1);
    // Speeds, limits and states leave it alone.
    expect(pass({ torrents: { a: { dlspeed: 5, dl_limit: 7, state: 'stalledDL' } } })).toBe(1);
    expect(pass({ torrents: { a: { category: 'x' } } })).toBe(2);
    expect(pass({ torrents: { b: { tags: 'p' } } })).toBe(3);
    expect(pass({ torrents: { c: { name: 'c' } } })).toBe(4);
    expect(pass({ torrents_removed: ['a'] })).toBe(5);
    stop();
  });
});
