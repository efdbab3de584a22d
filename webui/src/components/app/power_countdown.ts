import type { PowerChoice } from '../../stores';
import { POWER_ACTION_DELAY_MS, POWER_TOAST_MS } from './constants';
import type { ToastSink, Translate } from './types';

export interface PowerCountdownDeps {
  prefs: { onAllComplete: PowerChoice };
  toasts: ToastSink;
  t: Translate;
  send_power_action(action: string): void;
}

export interface PowerCountdown {
  action: string;
  cancelled: boolean;
}

/**
 * Offers the power action after all downloads finished and performs it after the delay
 * unless cancelled. Every countdown has its own cancel flag: a later countdown must not
 * undo the cancel of an earlier one.
 */
export function start_power_countdown(deps: PowerCountdownDeps): PowerCountdown | null {
  const action = deps.prefs.onAllComplete;
  if (action === 'none') return null;
  const countdown: PowerCountdown = { action, cancelled: false };
  deps.toasts.show(
    {
      kind: 'info',
      title: deps.t(`power.running.${action}`),
      body: deps.t('power.cancelHint'),
      action: { label: deps.t('power.cancel'), run: () => (countdown.cancelled = true) },
    },
    POWER_TOAST_MS,
  );
  setTimeout(() => {
    // Read when the timer fires: a preference changed meanwhile stops the action.
    if (!countdown.cancelled && deps.prefs.onAllComplete === action) deps.send_power_action(action);
  }, POWER_ACTION_DELAY_MS);
  return countdown;
}
