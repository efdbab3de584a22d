import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import { SAVE_RETRY_DELAY_MS, save_error_text, save_with_retry } from './save_cycle';

const t = (key: string, params?: Record<string, string>) => (params ? `${key}:${params.detail}` : key);
const offline = () => new TypeError('Failed to fetch');
const rejected = (text = 'bad') => new ApiError(400, text);

describe('save_with_retry', () => {
  it.each<[string, unknown[], boolean, number, boolean]>([
    ['first attempt succeeds', [], true, 1, false],
    ['unreachable, then accepted', [offline()], true, 2, true],
    ['unreachable twice', [offline(), offline()], false, 2, true],
    ['rejected at once: no retry', [rejected()], false, 1, false],
    ['unreachable, then rejected', [offline(), rejected()], false, 2, true],
  ])('%s', async (_name, failures, ok, calls, waited) => {
    const queue = [...failures];
    const send = vi.fn(async () => {
      const failure = queue.shift();
      if (failure) throw failure;
    });
    const wait = vi.fn(async () => {});
    const prefs = { listen_port: 1 };
    const outcome = await save_with_retry(send, prefs, wait);
    expect(outcome.ok).toBe(ok);
    expect(send).toHaveBeenCalledTimes(calls);
    for (const call of send.mock.calls as unknown[][]) expect(call[0]).toBe(prefs);
    expect(wait.mock.calls).toEqual(waited ? [[SAVE_RETRY_DELAY_MS]] : []);
  });

  it('the second failure is the one reported', async () => {
    const second = rejected('second');
    const failures = [offline(), second];
    const outcome = await save_with_retry(
      async () => {
        throw failures.shift();
      },
      {},
      async () => {},
    );
    expect(outcome).toEqual({ ok: false, error: second });
  });
});

describe('save_error_text', () => {
  it.each([
    ['an engine rejection shows its text', rejected('Invalid port'), 'settings.saveRejected:Invalid port'],
    [
      'a long rejection is cut to 120 characters',
      rejected('é'.repeat(200)),
      `settings.saveRejected:${'é'.repeat(120)}`,
    ],
    ['an unreachable engine', offline(), 'settings.saveOffline'],
    ['anything else thrown', 'boom', 'settings.saveOffline'],
  ])('%s', (_name, error, expected) => {
    expect(save_error_text(error, t)).toBe(expected);
  });
});
