import { EngineTimeout } from '../../api';
import { ERROR_TOAST_BODY_MAX_CHARS, ERROR_TOAST_MIN_INTERVAL_MS } from './constants';
import type { ToastSink, Translate } from './types';

let last_error_toast_at = 0;

function reason_text(reason: unknown, t: Translate): string {
  if (reason instanceof EngineTimeout) return t('error.timeout', { seconds: reason.ms / 1000 });
  if (reason instanceof Error) return reason.message;
  if (reason === undefined || reason === null) return '';
  return String(reason);
}

/** One rate-limited error toast for an action that failed anywhere on the page. */
export function show_unhandled_rejection(
  event: { reason?: unknown },
  toasts: ToastSink,
  t: Translate,
  now: number = Date.now(),
): void {
  const message = reason_text(event.reason, t);
  if (message.toLowerCase().includes('abort')) return;
  if (now - last_error_toast_at < ERROR_TOAST_MIN_INTERVAL_MS) return;
  last_error_toast_at = now;
  const body = message.slice(0, ERROR_TOAST_BODY_MAX_CHARS);
  toasts.show({ kind: 'error', title: t('error.actionFailed'), ...(body ? { body } : {}) });
}
