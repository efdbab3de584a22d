// The detail panel's height: stored between starts, kept within the window while dragging.

export const DETAIL_HEIGHT_KEY = 'kivo.detailHeight';
export const DETAIL_HEIGHT_DEFAULT = 256;
export const DETAIL_HEIGHT_MIN = 140;
/** Room the rest of the page keeps above the panel. */
export const DETAIL_HEIGHT_ROOM = 180;

/** The stored height as a number; missing, 0, negative or not a number gives the default. */
export function stored_detail_height(stored: string | null): number {
  const n = Number(stored ?? undefined);
  return Number.isFinite(n) && n > 0 ? n : DETAIL_HEIGHT_DEFAULT;
}

/** At least 140, at most the window height less 180 (but never under 140). */
export function clamp_detail_height(height: number, innerHeight: number): number {
  const max = Math.max(DETAIL_HEIGHT_MIN, innerHeight - DETAIL_HEIGHT_ROOM);
  return Math.min(max, Math.max(DETAIL_HEIGHT_MIN, height));
}
