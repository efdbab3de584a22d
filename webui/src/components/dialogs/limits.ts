// Speed limits: the page shows and takes KiB/s, the engine takes bytes per second; 0 means unlimited.
// The engine keeps global limits in whole KiB/s, and keeps neither a global nor a per-torrent limit
// from 2³¹−1 bytes per second up: those it stores as unlimited.

/** The largest limit the engine keeps, globally and per torrent. */
export const LIMIT_MAX_KIB = 2_097_151;

/** A typed value as the engine will keep it: whole KiB/s, 0 for empty or negative, at most the largest. */
export function kept_kib(kib: number | null | undefined): number {
  const n = Number(kib ?? 0);
  if (Number.isNaN(n) || n <= 0) return 0;
  return Math.min(LIMIT_MAX_KIB, Math.floor(n));
}

/** A typed value (empty, negative, fractional, huge) as the bytes per second to send. */
export function kib_to_bytes(kib: number | null | undefined): number {
  return kept_kib(kib) * 1024;
}

/** An engine limit as whole KiB/s; unlimited (0 or negative) and missing values give 0. */
export function bytes_to_kib(bytes: unknown): number {
  const n = Number(bytes);
  return Number.isFinite(n) && n > 0 ? Math.round(n / 1024) : 0;
}

export type LimitNote =
  | { key: 'limit.keptMax'; params: { max: number } }
  | { key: 'limit.keptWhole'; params: { value: number } }
  | { key: 'limit.keptUnlimited'; params: Record<string, never> };

/** What a limit field says about a typed value that the engine would not keep as it stands. */
export function limit_note(kib: number | null | undefined): LimitNote | null {
  if (kib === null || kib === undefined || Number.isNaN(kib)) return null;
  if (kib < 0) return { key: 'limit.keptUnlimited', params: {} };
  if (kib > LIMIT_MAX_KIB) return { key: 'limit.keptMax', params: { max: LIMIT_MAX_KIB } };
  if (!Number.isInteger(kib)) return { key: 'limit.keptWhole', params: { value: kept_kib(kib) } };
  return null;
}
