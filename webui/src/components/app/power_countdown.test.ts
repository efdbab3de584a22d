import type { PowerChoice } from '../../stores';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { start_power_countdown } from './power_countdown';
import type { ToastInput } from './types';

function setup(onAllComplete: PowerChoice) {
  const shown: { toast: ToastInput; duration?: number }[] = [];
  const deps = {
    prefs: { onAllComplete },
    toasts: { show: (toast: ToastInput, duration?: number) => shown.push({ toast, duration }) },
    t: (key: string) => key,
    send_power_action: vi.fn(),
  };
  return { deps, shown };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('start_power_countdown', () => {
  it('does nothing for "none"', () => {
    const { deps, shown } = setup('none');
    expect(start_power_countdown(deps)).toBeNull();
    vi.runAllTimers();
    expect(shown).toHaveLength(0);
    expect(deps.send_power_action).not.toHaveBeenCalled();
  });

  it('offers a 12 s toast and sends the action after 10 s', () => {
    const { deps, shown } = setup('sleep');
    start_power_countdown(deps);
    expect(shown[0].duration).toBe(12000);
    expect(shown[0].toast).toMatchObject({ kind: 'info', title: 'power.running.sleep', body: 'power.cancelHint' });
    vi.advanceTimersByTime(9999);
    expect(deps.send_power_action).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(deps.send_power_action).toHaveBeenCalledExactlyOnceWith('sleep');
  });

  it('Cancel within the delay prevents the action', () => {
    const { deps, shown } = setup('shutdown');
    start_power_countdown(deps);
    vi.advanceTimersByTime(5000);
    shown[0].toast.action!.run();
    vi.runAllTimers();
    expect(deps.send_power_action).not.toHaveBeenCalled();
  });

  it('a preference changed during the countdown prevents the action', () => {
    const { deps } = setup('quit');
    start_power_countdown(deps);
    deps.prefs.onAllComplete = 'none';
    vi.runAllTimers();
    expect(deps.send_power_action).not.toHaveBeenCalled();
  });

  it('a second countdown does not revive the cancelled first one', () => {
    const { deps, shown } = setup('shutdown');
    start_power_countdown(deps);
    shown[0].toast.action!.run();
    vi.advanceTimersByTime(3000);
    start_power_countdown(deps);
    vi.advanceTimersByTime(7000);
    expect(deps.send_power_action).not.toHaveBeenCalled();
    vi.advanceTimersByTime(3000);
    // Only the second, uncancelled countdown fires.
    expect(deps.send_power_action).toHaveBeenCalledExactlyOnceWith('shutdown');
  });
});
