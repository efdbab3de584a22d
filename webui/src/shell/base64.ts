/** Standard padded base64 of the bytes. */
export function bytes_to_base64(bytes: Uint8Array): string {
  let binary = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** The bytes of standard base64 text; throws on text that is not base64. */
export function base64_to_bytes(text: string): Uint8Array<ArrayBuffer> {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

/** Characters of base64 text decoded in one turn of the page's event loop (a multiple of 4). */
export const BASE64_STEP_CHARS = 1 << 20;

/**
 * The bytes of standard base64 texts (one after the other, each without white space and all but the
 * last a whole number of 4-character groups) as blobs, decoded a step at a time so that a large file
 * never holds up the page; rejects on text that is not base64.
 */
export async function base64_to_blobs_in_steps(texts: readonly string[], step = BASE64_STEP_CHARS): Promise<Blob[]> {
  const blobs: Blob[] = [];
  for (const text of texts) {
    for (let at = 0; at < text.length; at += step) {
      if (blobs.length > 0) await new Promise((resolve) => setTimeout(resolve, 0));
      blobs.push(new Blob([base64_to_bytes(text.slice(at, at + step))]));
    }
  }
  return blobs;
}
