// Speed limits: the dialog shows KiB/s, the engine takes whole bytes per second; 0 means unlimited.

/** The engine keeps a limit in a signed 32-bit integer. */
export const ENGINE_LIMIT_MAX = 2 ** 31 - 1;

/** A typed value (empty, negative, fractional, huge) as the bytes per second to send. */
export function kib_to_bytes(kib: number | null | undefined): number {
  const n = Number(kib ?? 0);
  if (Number.isNaN(n) || n <= 0) return 0;
  return Math.min(ENGINE_LIMIT_MAX, Math.round(n * 1024));
}

/** An engine limit as whole KiB/s; unlimited (0 or negative) and missing values give 0. */
export function bytes_to_kib(bytes: unknown): number {
  const n = Number(bytes);
  return Number.isFinite(n) && n > 0 ? Math.round(n / 1024) : 0;
}
