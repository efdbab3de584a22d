import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DETAIL_POLL_MS, DetailData } from './detail_data.svelte';

const A = 'a'.repeat(40);
const B = 'b'.repeat(40);

let calls: string[];
let replies: Record<string, () => Promise<unknown>>;

/** An engine whose replies the test sets per method; every call is recorded. */
function api() {
  const call =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push(`${name} ${args.map((a) => (Array.isArray(a) ? a.join('|') : String(a))).join(' ')}`);
      return (replies[name] ?? (async () => undefined))();
    };
  return {
    properties: call('properties'),
    files: call('files'),
    trackers: call('trackers'),
    peers: call('peers'),
    setFilePriority: call('setFilePriority'),
    addTrackers: call('addTrackers'),
    removeTrackers: call('removeTrackers'),
  } as unknown as ConstructorParameters<typeof DetailData>[0];
}

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  replies = {
    properties: async () => ({ save_path: '/dl' }),
    files: async () => [{ index: 0, name: 'a', size: 1, progress: 1, priority: 1 }],
    trackers: async () => [],
    peers: async () => ({ peers: { 'x:1': { ip: 'x', port: 1 } } }),
  };
});
afterEach(() => vi.useRealTimers());

const fetches = () => calls.filter((c) => /^(properties|files|trackers|peers) /.test(c));

describe('polling the current tab', () => {
  it('fetches only the current tab, again 3 s after each reply', async () => {
    const d = new DetailData(api());
    d.restart(A, 'general', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(d.properties).toEqual({ save_path: '/dl' });
    await vi.advanceTimersByTimeAsync(DETAIL_POLL_MS - 1);
    expect(fetches()).toEqual([`properties ${A}`]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetches()).toEqual([`properties ${A}`, `properties ${A}`]);
  });

  it('the next fetch waits for a slow reply', async () => {
    let release!: () => void;
    replies.files = () => new Promise((r) => (release = () => r([])));
    const d = new DetailData(api());
    d.restart(A, 'files', true);
    await vi.advanceTimersByTimeAsync(10 * DETAIL_POLL_MS);
    expect(fetches()).toHaveLength(1);
    release();
    await vi.advanceTimersByTimeAsync(DETAIL_POLL_MS);
    expect(fetches()).toHaveLength(2);
  });

  it('switching from peers to files fetches files at once and no more peers', async () => {
    const d = new DetailData(api());
    d.restart(A, 'peers', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(d.peers).toEqual([{ ip: 'x', port: 1 }]);
    d.restart(A, 'files', true);
    await vi.advanceTimersByTimeAsync(3 * DETAIL_POLL_MS);
    expect(fetches()).toEqual([`peers ${A} 0`, `files ${A}`, `files ${A}`, `files ${A}`, `files ${A}`]);
    // The same torrent: what the peers tab had stays.
    expect(d.peers).toHaveLength(1);
  });

  it('hidden, stopped or without a torrent it fetches nothing', async () => {
    const d = new DetailData(api());
    d.restart(null, 'general', true);
    d.restart(A, 'general', false);
    await vi.advanceTimersByTimeAsync(3 * DETAIL_POLL_MS);
    expect(fetches()).toEqual([]);
    d.restart(A, 'general', true);
    await vi.advanceTimersByTimeAsync(0);
    d.stop();
    await vi.advanceTimersByTimeAsync(3 * DETAIL_POLL_MS);
    expect(fetches()).toHaveLength(1);
  });

  it('another torrent clears the old data at once, and a late reply for the old one is dropped', async () => {
    const pending: ((v: unknown) => void)[] = [];
    const d = new DetailData(api());
    d.restart(A, 'general', true);
    await vi.advanceTimersByTimeAsync(0);
    replies.properties = () => new Promise((r) => pending.push(r));
    await vi.advanceTimersByTimeAsync(DETAIL_POLL_MS);
    d.restart(B, 'general', true);
    expect(d.properties).toBeNull();
    pending[0]({ save_path: '/old' });
    await vi.advanceTimersByTimeAsync(0);
    expect(d.properties).toBeNull();
    pending[1]({ save_path: '/new' });
    await vi.advanceTimersByTimeAsync(0);
    expect(d.properties).toEqual({ save_path: '/new' });
  });

  it('a failed fetch keeps what the tab showed and tries again later', async () => {
    const d = new DetailData(api());
    d.restart(A, 'files', true);
    await vi.advanceTimersByTimeAsync(0);
    replies.files = async () => {
      throw new Error('down');
    };
    await vi.advanceTimersByTimeAsync(DETAIL_POLL_MS);
    expect(d.files).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(DETAIL_POLL_MS);
    expect(fetches()).toHaveLength(3);
  });
});

describe('changes from the panel', () => {
  it('skipping a file sends priority 0 and changes the row once the engine took it', async () => {
    const d = new DetailData(api());
    d.restart(A, 'files', true);
    await vi.advanceTimersByTimeAsync(0);
    await d.toggleFile(A, d.files[0]);
    expect(d.files[0].priority).toBe(0);
    await d.toggleFile(A, d.files[0]);
    expect(calls.filter((c) => c.startsWith('setFilePriority'))).toEqual([
      `setFilePriority ${A} 0 0`,
      `setFilePriority ${A} 0 1`,
    ]);
    replies.setFilePriority = async () => {
      throw new Error('409');
    };
    await expect(d.toggleFile(A, d.files[0])).rejects.toThrow();
    expect(d.files[0].priority).toBe(1);
  });

  const TRACKERS = [
    { url: '** [DHT] **', tier: -1 },
    { url: '** [PeX] **', tier: -1 },
    { url: 'udp://a', tier: 0 },
    { url: 'udp://c', tier: 1 },
  ];

  it('the editor removes once, adds once, reloads and counts both', async () => {
    replies.trackers = async () => TRACKERS;
    const d = new DetailData(api());
    d.restart(A, 'trackers', true);
    await vi.advanceTimersByTimeAsync(0);
    calls = [];
    expect(await d.saveTrackers(A, ['udp://a', 'http://b'])).toEqual({ added: 1, removed: 1 });
    expect(calls).toEqual([`removeTrackers ${A} udp://c`, `addTrackers ${A} http://b`, `trackers ${A}`]);
    calls = [];
    expect(await d.saveTrackers(A, ['udp://a', 'udp://c'])).toEqual({ added: 0, removed: 0 });
    expect(calls).toEqual([`trackers ${A}`]);
  });

  it('Remove all keeps the engine’s own rows and sends nothing when there is no real tracker', async () => {
    replies.trackers = async () => TRACKERS;
    const d = new DetailData(api());
    d.restart(A, 'trackers', true);
    await vi.advanceTimersByTimeAsync(0);
    await d.removeAllTrackers(A);
    expect(d.trackers.map((t) => t.url)).toEqual(['** [DHT] **', '** [PeX] **']);
    await d.removeAllTrackers(A);
    expect(calls.filter((c) => c.startsWith('removeTrackers'))).toEqual([`removeTrackers ${A} udp://a|udp://c`]);
  });

  it('adding nothing sends nothing; a failed reload keeps the list', async () => {
    replies.trackers = async () => TRACKERS;
    const d = new DetailData(api());
    d.restart(A, 'trackers', true);
    await vi.advanceTimersByTimeAsync(0);
    expect(await d.addTrackers(A, [])).toBe(false);
    replies.trackers = async () => {
      throw new Error('down');
    };
    expect(await d.addTrackers(A, ['notaurl'])).toBe(true);
    expect(d.trackers).toHaveLength(4);
    expect(calls.filter((c) => c.startsWith('addTrackers'))).toEqual([`addTrackers ${A} notaurl`]);
  });
});
