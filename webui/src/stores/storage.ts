// Local storage that never fails the page: unreadable values read as missing, failed writes are dropped.

export function read_text(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** The stored JSON value, or undefined when it is missing or does not parse. */
export function read_json(key: string): unknown {
  const text = read_text(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function write_text(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // Not stored: the value holds until the page reloads.
  }
}

export function write_json(key: string, value: unknown): void {
  write_text(key, JSON.stringify(value));
}

export function remove_key(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // As above.
  }
}

export function is_plain_object(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
