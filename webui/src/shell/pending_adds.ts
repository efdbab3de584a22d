// The shell pushes pending adds into this global array; the page empties it in place.
interface AddsGlobal {
  __KIVO_ADDS__?: unknown;
}

/** Takes every record the shell has pushed so far; an empty list when there are none. */
export function drain_pending_adds(): unknown[] {
  const list = (globalThis as AddsGlobal).__KIVO_ADDS__;
  if (!Array.isArray(list) || list.length === 0) return [];
  return list.splice(0, list.length);
}
