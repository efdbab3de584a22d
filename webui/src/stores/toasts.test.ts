import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastStore } from './toasts.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('ToastStore', () => {
  it('numbers toasts from 1 and dismisses each after its duration', () => {
    const s = new ToastStore();
    const a = s.show({ kind: 'info', title: 'a' });
    const b = s.show({ kind: 'error', title: 'b', body: 'x' }, 1000);
    expect([a, b]).toEqual([1, 2]);
    expect(s.items.map((t) => t.title)).toEqual(['a', 'b']);
    vi.advanceTimersByTime(1000);
    expect(s.items.map((t) => t.id)).toEqual([1]);
    vi.advanceTimersByTime(3999);
    expect(s.items).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(s.items).toHaveLength(0);
  });

  it('keeps a toast of duration 0 until dismissed; an unknown id changes nothing', () => {
    const s = new ToastStore();
    const run = vi.fn();
    const id = s.show({ kind: 'success', title: 'done', action: { label: 'Undo', run } }, 0);
    vi.advanceTimersByTime(60_000);
    expect(s.items).toHaveLength(1);
    s.items[0].action!.run();
    expect(run).toHaveBeenCalledOnce();
    s.dismiss(999);
    expect(s.items).toHaveLength(1);
    s.dismiss(id);
    expect(s.items).toHaveLength(0);
  });
});
