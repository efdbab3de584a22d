import { describe, expect, it } from 'vitest';
import { SpeedLimitForm } from './speed_limit.svelte';

const A = 'a'.repeat(40);
const B = 'b'.repeat(40);

function engine(limits: { dl?: number; up?: number } | 'fail' | 'hold') {
  const sent: string[] = [];
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  const read = (v: number | undefined) => async (hashes: readonly string[]) => {
    if (limits === 'fail') throw new Error('down');
    if (limits === 'hold') await held;
    return { [hashes[0]]: v ?? 0 };
  };
  const api = {
    torrentDownloadLimit: read(limits === 'fail' || limits === 'hold' ? 0 : limits.dl),
    torrentUploadLimit: read(limits === 'fail' || limits === 'hold' ? 51200 : limits.up),
    setTorrentDownloadLimit: async (h: readonly string[], v: number) => void sent.push(`dl ${h.length} ${v}`),
    setTorrentUploadLimit: async (h: readonly string[], v: number) => void sent.push(`up ${h.length} ${v}`),
  };
  return { form: new SpeedLimitForm(api), sent, release };
}

describe('SpeedLimitForm', () => {
  it('shows 100 for a limit of 102400 and sends nothing when OK is pressed without a change', async () => {
    const { form, sent } = engine({ dl: 102400, up: 0 });
    await form.load([A]);
    expect([form.dl, form.up]).toEqual([100, 0]);
    await form.submit([A]);
    expect(sent).toEqual([]);
  });

  it.each([
    ['differ', { [A]: 102400, [B]: 51200 }, ['dl 2 102400']],
    ['are the same', { [A]: 102400, [B]: 102400 }, []],
  ])("sends the first torrent's own value when it is typed and the limits %s", async (_label, limits, expected) => {
    const sent: string[] = [];
    const form = new SpeedLimitForm({
      torrentDownloadLimit: async () => limits,
      torrentUploadLimit: async () => ({ [A]: 0, [B]: 2048 }),
      setTorrentDownloadLimit: async (h, v) => void sent.push(`dl ${h.length} ${v}`),
      setTorrentUploadLimit: async (h, v) => void sent.push(`up ${h.length} ${v}`),
    });
    await form.load([A, B]);
    form.dl = 100;
    form.typed('dl');
    await form.submit([A, B]);
    expect(sent).toEqual(expected);
  });

  it('with several torrents only the changed direction goes to all of them', async () => {
    const { form, sent } = engine({ dl: 102400, up: 2048 });
    await form.load([A, B]);
    form.up = 10;
    form.typed('up');
    await form.submit([A, B]);
    expect(sent).toEqual(['up 2 10240']);
  });

  it.each([
    [-3, 'dl 1 0'],
    [null, 'dl 1 0'],
    // Whole KiB/s, at most the largest limit the engine keeps (it stores more as unlimited).
    [1.5, 'dl 1 1024'],
    [3e6, 'dl 1 2147482624'],
  ])('a typed %s is sent as %s', async (typed, expected) => {
    const { form, sent } = engine({ dl: 102400 });
    await form.load([A]);
    form.dl = typed;
    form.typed('dl');
    await form.submit([A]);
    expect(sent).toEqual([expected]);
  });

  it('a negative value where the engine has no limit is no change', async () => {
    const { form, sent } = engine({ dl: 0, up: 0 });
    await form.load([A]);
    form.up = -5;
    form.typed('up');
    await form.submit([A]);
    expect(sent).toEqual([]);
  });

  it('typing before the answer keeps the typed value; the other field still takes the engine’s', async () => {
    const { form, sent, release } = engine('hold');
    const loading = form.load([A]);
    form.dl = 0;
    form.typed('dl');
    release();
    await loading;
    expect([form.dl, form.up, form.touched]).toEqual([0, 50, true]);
    await form.submit([A]);
    expect(sent).toEqual([]);
  });

  it('after a failed load every field the user typed in is sent, a 0 that clears a limit too', async () => {
    const { form, sent } = engine('fail');
    await form.load([A]);
    expect([form.dl, form.up]).toEqual([0, 0]);
    form.dl = 0;
    form.typed('dl');
    await form.submit([A]);
    expect(sent).toEqual(['dl 1 0']);
  });

  it('a reply for an earlier request is dropped, and reset starts over', async () => {
    const { form } = engine({ dl: 102400 });
    const first = form.load([A]);
    form.reset();
    await first;
    expect([form.dl, form.loadedDl]).toEqual([0, 0]);
  });

  it('a dialog closed while its submit is in flight ignores the late answer', async () => {
    let answer!: () => void;
    const form = new SpeedLimitForm({
      torrentDownloadLimit: async () => ({ [A]: 0 }),
      torrentUploadLimit: async () => ({ [A]: 0 }),
      setTorrentDownloadLimit: () => new Promise<void>((r) => (answer = r)),
      setTorrentUploadLimit: async () => {},
    });
    await form.load([A]);
    form.dl = 5;
    form.typed('dl');
    let closed = 0;
    const first = form.submit([A], () => closed++);
    expect(form.busy).toBe(true);
    form.reset();
    expect(form.busy).toBe(false);
    answer();
    await first;
    expect([closed, form.busy]).toEqual([0, false]);
  });
});
