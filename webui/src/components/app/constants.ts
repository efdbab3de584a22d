export const POWER_ACTION_DELAY_MS = 10000;
export const POWER_TOAST_MS = 12000;
export const CLIPBOARD_OFFER_TOAST_MS = 8000;
export const CLIPBOARD_OFFER_PREVIEW_CHARS = 60;
export const ERROR_TOAST_MIN_INTERVAL_MS = 1500;
export const ERROR_TOAST_BODY_MAX_CHARS = 140;
export const PENDING_ADDS_POLL_MS = 1000;
/**
 * How long quitting waits for the engine to answer the adds posted: what it has not answered the
 * shell keeps for the next start, so an engine that hangs holds the quit up no longer than this.
 */
export const QUIT_ADDS_WAIT_MS = 2000;
