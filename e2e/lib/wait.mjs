// Waiting in tests: a pause, and polling until a condition holds.

/** Resolves after `ms` milliseconds. */
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `fn` until it returns a truthy value; returns that value. */
export async function waitFor(fn, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await sleep(intervalMs);
  }
}

/**
 * Runs `request(signal)` (a fetch and the reading of its reply) under a time limit; when the limit
 * passes, it fails with an error that names `what` and the limit rather than a bare abort.
 */
export async function answerWithin(what, timeoutMs, request) {
  const signal = AbortSignal.timeout(timeoutMs);
  try {
    return await request(signal);
  } catch (e) {
    if (signal.aborted) throw new Error(`no answer from ${what} within ${timeoutMs} ms`, { cause: e });
    throw e;
  }
}
