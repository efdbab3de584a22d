// Writing the engine form: one retry when the engine could not be reached, and the message a
// failure leaves in the dialog.
import type { StringKey } from '../../i18n';
import { ApiError } from '../../api';

export const SAVE_RETRY_DELAY_MS = 800;
export const REJECTION_DETAIL_MAX_CHARS = 120;

export type SaveOutcome = { ok: true } | { ok: false; error: unknown };

/** Sends `prefs`; an unreachable engine gets the same object once more after a short wait. */
export async function save_with_retry(
  send: (prefs: Record<string, unknown>) => Promise<void>,
  prefs: Record<string, unknown>,
  wait: (ms: number) => Promise<void>,
): Promise<SaveOutcome> {
  try {
    await send(prefs);
    return { ok: true };
  } catch (first) {
    if (first instanceof ApiError) return { ok: false, error: first };
  }
  await wait(SAVE_RETRY_DELAY_MS);
  try {
    await send(prefs);
    return { ok: true };
  } catch (second) {
    return { ok: false, error: second };
  }
}

/** The save error line for a failed save. */
export function save_error_text(
  error: unknown,
  t: (key: StringKey, params?: Record<string, string>) => string,
): string {
  if (error instanceof ApiError) {
    const detail = Array.from(error.message).slice(0, REJECTION_DETAIL_MAX_CHARS).join('');
    return t('settings.saveRejected', { detail });
  }
  return t('settings.saveOffline');
}
