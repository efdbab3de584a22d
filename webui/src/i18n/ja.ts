// Japanese.
export const ja: Record<string, string> = {};
