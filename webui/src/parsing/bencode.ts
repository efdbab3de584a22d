// A small bencode reader for .torrent files. It keeps the byte range of every value of the root
// dictionary, so that callers can hash the raw `info` dictionary. One pass, linear in the input;
// nesting is bounded by BENCODE_MAX_DEPTH. Byte strings stay bytes (names are cleaned from their
// bytes, as the engine does); dictionary keys become text, one that is no UTF-8 with each stray
// byte kept as a lone surrogate, so that distinct keys stay distinct and `key_bytes` gives the bytes back.

export const BENCODE_MAX_DEPTH = 100;

export type BValue = Uint8Array | number | BValue[] | BDict;

export interface BDict {
  kind: 'dict';
  entries: Map<string, BValue>;
  // Byte range [start, end) of each value, by key: for the root dictionary only.
  spans?: Map<string, [number, number]>;
}

/** The one error the parsers of this folder throw: the input is not what it should be. */
export class ParseError extends Error {}

const COLON = 0x3a;
const E = 0x65;
const I = 0x69;
const L = 0x6c;
const D = 0x64;

const utf8 = new TextDecoder('utf-8');
const strict_utf8 = new TextDecoder('utf-8', { fatal: true });
const STRAY = 0xdc00;

/** A key's text: its UTF-8, or for bytes that are no UTF-8, each byte below 0x80 as itself and every other as U+DC80–U+DCFF. */
function key_text(bytes: Uint8Array): string {
  try {
    return strict_utf8.decode(bytes);
  } catch {
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b < 0x80 ? b : STRAY | b);
    return text;
  }
}

/** The bytes of a dictionary key as the reader found them. */
export function key_bytes(key: string): Uint8Array {
  if (!/[\udc80-\udcff]/.test(key)) return new TextEncoder().encode(key);
  return Uint8Array.from(key, (c) => c.charCodeAt(0) & 0xff);
}

function fail(reason: string): never {
  throw new ParseError(reason);
}

class Reader {
  pos = 0;
  constructor(readonly bytes: Uint8Array) {}

  value(depth: number): BValue {
    if (depth > BENCODE_MAX_DEPTH || this.pos >= this.bytes.length) fail('too deep or truncated');
    const c = this.bytes[this.pos];
    if (c === I) return this.integer();
    if (c === L) return this.list(depth);
    if (c === D) return this.dict(depth);
    return this.string();
  }

  string(): Uint8Array {
    const colon = this.bytes.indexOf(COLON, this.pos);
    if (colon < 0) fail('unterminated');
    const length = parseInt(utf8.decode(this.bytes.subarray(this.pos, colon)), 10);
    const start = colon + 1;
    if (!Number.isFinite(length) || length < 0 || start + length > this.bytes.length) {
      fail('bad string length');
    }
    this.pos = start + length;
    return this.bytes.subarray(start, start + length);
  }

  integer(): number {
    const end = this.bytes.indexOf(E, this.pos + 1);
    if (end < 0) fail('unterminated');
    const n = Number(utf8.decode(this.bytes.subarray(this.pos + 1, end)));
    this.pos = end + 1;
    return n;
  }

  list(depth: number): BValue[] {
    this.pos++;
    const items: BValue[] = [];
    for (;;) {
      if (this.pos >= this.bytes.length) fail('unterminated list');
      if (this.bytes[this.pos] === E) break;
      items.push(this.value(depth + 1));
    }
    this.pos++;
    return items;
  }

  dict(depth: number): BDict {
    this.pos++;
    const out: BDict = { kind: 'dict', entries: new Map() };
    if (depth === 0) out.spans = new Map();
    for (;;) {
      if (this.pos >= this.bytes.length) fail('unterminated dict');
      if (this.bytes[this.pos] === E) break;
      const key = key_text(this.string());
      // Readers differ on which of two equal keys counts (the engine takes the first), so a
      // torrent with one is not read at all rather than read differently from the engine.
      if (out.entries.has(key)) fail('duplicate key');
      const start = this.pos;
      const value = this.value(depth + 1);
      out.entries.set(key, value);
      out.spans?.set(key, [start, this.pos]);
    }
    this.pos++;
    return out;
  }
}

/** Reads the first bencoded value of `bytes`; data after it is ignored. Null on any fault. */
export function bdecode(bytes: Uint8Array): BValue | null {
  try {
    return new Reader(bytes).value(0);
  } catch (e) {
    if (e instanceof ParseError) return null;
    throw e;
  }
}

export function is_bytes(v: BValue | null | undefined): v is Uint8Array {
  return v instanceof Uint8Array;
}

export function is_dict(v: BValue | null | undefined): v is BDict {
  return typeof v === 'object' && v !== null && !Array.isArray(v) && !(v instanceof Uint8Array) && v.kind === 'dict';
}
