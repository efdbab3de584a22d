import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EngineApi } from '../../api';
import { MAGNET_METADATA_POLL_MS, MAGNET_METADATA_TIMEOUT_MS, MagnetSelection } from './magnet_selection.svelte';

const A = 'a'.repeat(40);
const B = 'b'.repeat(40);
const FILES = [
  { name: 'show/e1.mkv', size: 10, index: 0 },
  { name: 'show/e2.mkv', size: 20, index: 1 },
  { name: 'show/e3.mkv', size: 30, index: 2 },
];

let calls: string[];
let metadata: Record<string, typeof FILES>;
let ui: { magnetSelectQueue: string[]; magnetKeepStopped: string[] };
let toasts: string[];
let states: Record<string, string>;

function selection(queue: string[], keep: string[] = []) {
  ui = { magnetSelectQueue: queue, magnetKeepStopped: keep };
  const s = new MagnetSelection(
    ui,
    (key) => toasts.push(key),
    (h) => states[h],
  );
  s.begin(ui.magnetSelectQueue[0] ?? null);
  return s;
}

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  toasts = [];
  metadata = {};
  states = {};
  vi.spyOn(EngineApi, 'files').mockImplementation(async (h) => {
    calls.push(`files ${h[0]}`);
    return metadata[h] ?? [];
  });
  vi.spyOn(EngineApi, 'stop').mockImplementation(async (h) => void calls.push(`stop ${h[0][0]}`));
  vi.spyOn(EngineApi, 'start').mockImplementation(async (h) => void calls.push(`start ${h[0][0]}`));
  vi.spyOn(EngineApi, 'setFilePriority').mockImplementation(async (h, ids, p) => {
    calls.push(`prio ${h[0]} ${ids.join('|')} ${p}`);
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('MagnetSelection', () => {
  it('polls until the metadata arrives, then holds the torrent stopped with every file ticked', async () => {
    const s = selection([A]);
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_POLL_MS * 2);
    expect(s.status).toBe('waiting');
    metadata[A] = FILES;
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_POLL_MS);
    expect(calls).toEqual(['files a', 'files a', 'files a', 'files a', 'stop a']);
    expect([s.status, s.checks]).toEqual(['ready', [true, true, true]]);
  });

  it('waits while the engine takes in the metadata, and does not stop a torrent the engine holds already', async () => {
    metadata[A] = FILES;
    states[A] = 'checkingResumeData';
    const s = selection([A]);
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_POLL_MS * 2);
    expect(s.status).toBe('waiting');
    states[A] = 'pausedDL';
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_POLL_MS);
    expect([s.status, calls]).toEqual(['ready', ['files a', 'files a', 'files a', 'files a']]);
  });

  it.each([
    ['a started torrent', [], 'start a'],
    ['a stopped start', [A], 'stop a'],
  ])('Download sets unticked files to 0 and releases %s', async (_label, keep, release) => {
    metadata[A] = FILES;
    const s = selection([A, B], keep);
    await vi.advanceTimersByTimeAsync(0);
    s.toggle(1);
    calls = [];
    await s.download();
    expect(calls).toEqual([`prio a 1 0`, release]);
    expect(ui.magnetSelectQueue).toEqual([B]);
    expect(ui.magnetKeepStopped).toEqual([]);
  });

  it('keeps the dialog when Download is pressed with nothing ticked', async () => {
    metadata[A] = FILES;
    const s = selection([A]);
    await vi.advanceTimersByTimeAsync(0);
    s.setAll(false);
    calls = [];
    await s.download();
    expect([calls, toasts, ui.magnetSelectQueue]).toEqual([[], ['add.needFiles'], [A]]);
  });

  it.each([
    ['a stopped start', [A], ['files a', 'stop a']],
    // Stopped first: a start alone would leave the engine's stop at the metadata in place.
    ['a started torrent, dropping the stop at its metadata', [], ['files a', 'stop a', 'start a']],
  ])('Download all while waiting ends the wait and releases %s', async (_label, keep, expected) => {
    const s = selection([A, B], keep);
    await vi.advanceTimersByTimeAsync(10);
    await s.downloadAll();
    metadata[A] = FILES;
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_POLL_MS * 3);
    // The old wait never stops the torrent again after it was released.
    expect(calls).toEqual(expected);
    expect([ui.magnetSelectQueue, ui.magnetKeepStopped]).toEqual([[B], []]);
  });

  it('Download all with the list shown starts the held torrent with every file', async () => {
    metadata[A] = FILES;
    const s = selection([A]);
    await vi.advanceTimersByTimeAsync(0);
    calls = [];
    await s.downloadAll();
    expect([calls, ui.magnetSelectQueue]).toEqual([['start a'], []]);
  });

  it('a late answer of a replaced wait changes nothing', async () => {
    let answer!: (files: typeof FILES) => void;
    vi.mocked(EngineApi.files).mockImplementationOnce(() => new Promise((r) => (answer = r)));
    const s = selection([A]);
    s.begin(B);
    answer(FILES);
    await vi.advanceTimersByTimeAsync(0);
    expect([s.hash, s.status, s.files]).toEqual([B, 'waiting', []]);
    expect(calls).not.toContain('stop a');
  });

  it.each([
    ['downloads everything, without the stop at its metadata', [], ['stop a', 'start a'], []],
    ['still ends stopped when that was asked', [A], ['stop a'], []],
  ])('on timeout a magnet %s', async (_label, keep, release, keep_after) => {
    selection([A], keep);
    await vi.advanceTimersByTimeAsync(MAGNET_METADATA_TIMEOUT_MS - 1000);
    expect(toasts).toEqual([]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(toasts).toEqual(['magnet.timeout']);
    expect(calls.filter((c) => !c.startsWith('files'))).toEqual(release);
    expect([ui.magnetSelectQueue, ui.magnetKeepStopped]).toEqual([[], keep_after]);
  });
});
