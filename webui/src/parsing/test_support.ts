// Builds bencoded bytes for the parsers' tests: numbers, texts (UTF-8), byte strings, lists and
// dictionaries (keys in the order given); `raw` bytes are spliced in as they are.
const enc = new TextEncoder();

export class Raw {
  constructor(readonly bytes: Uint8Array) {}
}

export type BencodeInput = number | string | Uint8Array | Raw | BencodeInput[] | { [key: string]: BencodeInput };

/** Bytes spliced into the output unchanged. */
export const raw = (bytes: Uint8Array | string) => new Raw(typeof bytes === 'string' ? enc.encode(bytes) : bytes);

function parts(v: BencodeInput, out: Uint8Array[]): void {
  if (v instanceof Raw) out.push(v.bytes);
  else if (typeof v === 'number') out.push(enc.encode(`i${v}e`));
  else if (typeof v === 'string' || v instanceof Uint8Array) {
    const bytes = typeof v === 'string' ? enc.encode(v) : v;
    out.push(enc.encode(`${bytes.length}:`), bytes);
  } else if (Array.isArray(v)) {
    out.push(enc.encode('l'));
    for (const x of v) parts(x, out);
    out.push(enc.encode('e'));
  } else {
    out.push(enc.encode('d'));
    for (const [k, x] of Object.entries(v)) {
      parts(k, out);
      parts(x, out);
    }
    out.push(enc.encode('e'));
  }
}

export function bencode(v: BencodeInput): Uint8Array {
  const out: Uint8Array[] = [];
  parts(v, out);
  const all = new Uint8Array(out.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of out) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}
