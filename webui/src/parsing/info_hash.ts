// The engine's hash of a torrent, learnt before the torrent is added: from the raw `info`
// dictionary of a .torrent file, or from the exact topic of a magnet link.
import { read_info_dict } from './torrent_file';

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

function to_hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function base32_to_hex(text: string): string | null {
  let bits = 0;
  let value = 0;
  const out: number[] = [];
  for (const ch of text.toUpperCase()) {
    const digit = BASE32.indexOf(ch);
    if (digit < 0) return null;
    value = (value << 5) | digit;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >> bits) & 0xff);
    }
  }
  return to_hex(Uint8Array.from(out));
}

/**
 * The hash the engine will list the torrent under, in lower-case hex, or null when it cannot
 * be computed here (unreadable file, or no digest in this page). A torrent with v2 metadata (v2
 * only or hybrid) is known by the first 20 bytes of the SHA-256 of its `info`; a v1 torrent by
 * the SHA-1.
 */
export async function torrent_info_hash(bytes: Uint8Array): Promise<string | null> {
  try {
    const found = read_info_dict(bytes);
    const subtle = globalThis.crypto?.subtle;
    if (!found || !subtle) return null;
    const v2 = found.info.entries.get('meta version') === 2 && found.info.entries.has('file tree');
    const digest = await subtle.digest(v2 ? 'SHA-256' : 'SHA-1', found.raw.slice());
    return to_hex(new Uint8Array(digest).subarray(0, 20));
  } catch {
    return null;
  }
}

/**
 * The hash the engine lists a magnet link under, or null: the first 20 bytes of its SHA-256 `btmh`
 * where it has one (also beside a `btih`, as a hybrid torrent's link has), else its `btih` in hex
 * or base32.
 */
export function magnet_info_hash(link: string): string | null {
  const q = link.indexOf('?');
  if (!/^magnet:/i.test(link) || q < 0) return null;
  let v1: string | null = null;
  for (const [key, value] of new URLSearchParams(link.slice(q + 1))) {
    if (!/^xt(\.\d+)?$/.test(key)) continue;
    const btmh = /^urn:btmh:1220([0-9a-f]{64})$/i.exec(value)?.[1];
    if (btmh) return btmh.slice(0, 40).toLowerCase();
    const btih = /^urn:btih:(.+)$/i.exec(value)?.[1];
    if (btih && !v1 && /^[0-9a-f]{40}$/i.test(btih)) v1 = btih.toLowerCase();
    if (btih && !v1 && /^[a-z2-7]{32}$/i.test(btih)) v1 = base32_to_hex(btih);
  }
  return v1;
}
