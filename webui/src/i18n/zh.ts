// Simplified Chinese.
export const zh: Record<string, string> = {};
