/** Resolves after `ms` milliseconds (fake timers in tests drive it). */
export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
