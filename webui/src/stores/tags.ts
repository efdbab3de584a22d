// Tag lists as text: a torrent's `tags` field and what the user types into the tag dialog.

/** The names of a comma-separated list: each part trimmed, empty parts dropped, each name once. */
export function split_tags(text: unknown): string[] {
  if (typeof text !== 'string') return [];
  const out: string[] = [];
  for (const part of text.split(',')) {
    const name = part.trim();
    if (name && !out.includes(name)) out.push(name);
  }
  return out;
}
