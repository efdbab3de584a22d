import { describe, expect, it, vi } from 'vitest';
import { EngineTimeout } from '../../api';
import { show_unhandled_rejection } from './rejection';

describe('show_unhandled_rejection', () => {
  const t = (k: string) => k;

  it('shows one toast per 1.5 s, skips aborts and trims the body', () => {
    const show = vi.fn();
    const toasts = { show };
    const base = 1_000_000;
    show_unhandled_rejection({ reason: new Error('x'.repeat(200)) }, toasts, t, base);
    expect(show).toHaveBeenCalledOnce();
    expect(show.mock.calls[0][0]).toEqual({ kind: 'error', title: 'error.actionFailed', body: 'x'.repeat(140) });

    show_unhandled_rejection({ reason: 'second' }, toasts, t, base + 1499);
    expect(show).toHaveBeenCalledOnce();

    show_unhandled_rejection({ reason: new Error('The operation was Aborted') }, toasts, t, base + 5000);
    show_unhandled_rejection({ reason: 'request aborted' }, toasts, t, base + 5000);
    expect(show).toHaveBeenCalledOnce();

    // An abort does not count as a shown toast.
    show_unhandled_rejection({}, toasts, t, base + 5000);
    expect(show).toHaveBeenCalledTimes(2);
    expect(show.mock.calls[1][0]).toEqual({ kind: 'error', title: 'error.actionFailed' });

    show_unhandled_rejection({ reason: 404 }, toasts, t, base + 6500);
    expect(show.mock.calls[2][0].body).toBe('404');
  });

  it('a request past its time limit shows the limit in the page language', () => {
    const show = vi.fn();
    const t = (k: string, p?: Record<string, unknown>) => `${k} ${JSON.stringify(p ?? {})}`;
    show_unhandled_rejection({ reason: new EngineTimeout(30000) }, { show }, t, 9_000_000);
    expect(show.mock.calls[0][0]).toEqual({
      kind: 'error',
      title: 'error.actionFailed {}',
      body: 'error.timeout {"seconds":30}',
    });
  });
});
