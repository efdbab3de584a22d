// Reads the file list of a .torrent file in the page, before anything is sent to the engine.
import { sha1 } from '@noble/hashes/legacy.js';
import { bdecode, is_bytes, is_dict, key_bytes, ParseError, type BDict, type BValue } from './bencode';

export { BENCODE_MAX_DEPTH } from './bencode';

export interface TorrentFile {
  path: string;
  size: number;
  index: number;
}

export interface TorrentFileInfo {
  name: string;
  files: TorrentFile[];
  totalSize: number;
}

const utf8 = new TextDecoder('utf-8');
const enc = new TextEncoder();

/** The bytes of a name or path element: a byte string as it is, a number as its digits. */
function as_bytes(v: BValue | undefined): Uint8Array | undefined {
  if (is_bytes(v)) return v;
  if (typeof v === 'number') return enc.encode(String(v));
  return undefined;
}

// A size is a byte count; anything else (absent, text, NaN, negative) counts as 0.
function as_size(v: BValue | undefined): number {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0;
}

const DOT = 0x2e;
const UNDERSCORE = 0x5f;
/** Where the engine cuts a long element, in bytes; an extension of up to EXTENSION_LIMIT bytes after the last dot is kept. */
export const ELEMENT_LIMIT = 240;
const EXTENSION_LIMIT = 9;

/** How many bytes a sequence claims by its first byte, as the engine reads UTF-8 (stray bytes count as one). */
function sequence_length(b: number): number {
  if (b < 0x80) return 1;
  if (b >> 5 === 0b110) return 2;
  if (b >> 4 === 0b1110) return 3;
  if (b >> 3 === 0b11110) return 4;
  if (b >> 2 === 0b111110) return 5;
  return 1;
}

/** The code point at `at` and the bytes it takes; -1 for an invalid sequence, which takes the bytes its first one claims. */
function code_point(bytes: Uint8Array, at: number): [number, number] {
  const first = bytes[at];
  const length = sequence_length(first);
  if (first >= 0x80 && length === 1) return [-1, 1];
  const left = bytes.length - at;
  if (length === 5 || length > left) return [-1, Math.min(length, left)];
  if (length === 1) return [first, 1];
  let cp = first & (0xff >> (length + 1));
  for (let k = 1; k < length; k++) {
    const b = bytes[at + k];
    if ((b & 0xc0) !== 0x80) return [-1, length];
    cp = (cp << 6) | (b & 0x3f);
  }
  const overlong = cp < [0, 0, 0x80, 0x800, 0x10000][length];
  if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return [-1, length];
  return [cp, length];
}

// NUL, "/", "\" and the controls of writing direction.
const dropped = (cp: number) =>
  cp === 0 || cp === 0x2f || cp === 0x5c || cp === 0x200e || cp === 0x200f || (cp >= 0x202a && cp <= 0x202e);

const strict_utf8 = new TextDecoder('utf-8', { fatal: true });
// eslint-disable-next-line no-control-regex -- the characters it cleans
const CLEANED = /[\u0000-\u001f/\\\u200e\u200f\u202a-\u202e]/;

/** The text of an element that the engine writes as it is but for dots, else null. (The common case, found fast.) */
function plain_text(bytes: Uint8Array): string | null {
  if (bytes.length >= ELEMENT_LIMIT) return null;
  let text: string;
  try {
    text = strict_utf8.decode(bytes);
  } catch {
    return null;
  }
  return CLEANED.test(text) ? null : text;
}

/**
 * A name or path element as the engine writes it, or null when it leaves the element out. It
 * drops NUL, "/", "\" and the controls of writing direction, writes "_" for every other control
 * character and for every invalid UTF-8 sequence, names an empty element "_", and leaves out one
 * that ends as ".", ".." or nothing. Past ELEMENT_LIMIT bytes (counted whole characters, so up to
 * three more) it cuts the element, keeping an extension of up to EXTENSION_LIMIT bytes.
 */
export function engine_path_element(element: Uint8Array | string): string | null {
  const bytes = typeof element === 'string' ? enc.encode(element) : element;
  if (bytes.length === 0) return '_';
  const text = plain_text(bytes);
  if (text !== null) return text === '.' || text === '..' ? null : text;
  const out: number[] = [];
  let dots = 0;
  let extension = false;
  for (let i = 0; i < bytes.length;) {
    const [cp, length] = code_point(bytes, i);
    if (cp >= 0 && dropped(cp)) {
      i += length;
      continue;
    }
    if (cp < 0x20) {
      out.push(UNDERSCORE);
      i += length;
      continue;
    }
    for (let k = 0; k < length; k++) out.push(bytes[i + k]);
    if (cp === DOT) dots++;
    if (out.length >= ELEMENT_LIMIT && !extension) {
      let dot = -1;
      for (let j = bytes.length - 1; j > Math.max(bytes.length - 1 - EXTENSION_LIMIT, i); j--) {
        if (bytes[j] === DOT) {
          dot = j;
          break;
        }
      }
      if (dot < 0) break;
      extension = true;
      i = dot;
      continue;
    }
    i += length;
  }
  if (out.length === dots && dots <= 2) return null;
  return utf8.decode(Uint8Array.from(out));
}

/** A single file's name as the engine writes it; one it would drop entirely (the engine refuses such a torrent) is shown as it stands. */
function engine_name(name: Uint8Array): string {
  return engine_path_element(name) ?? utf8.decode(name);
}

/** The hex SHA-1 of the raw `info`, which the engine names a folder torrent by whose name it would drop. */
function hash_name(raw: Uint8Array): string {
  return Array.from(sha1(raw), (b) => b.toString(16).padStart(2, '0')).join('');
}

function path_elements(file: BDict): string[] {
  const raw = file.entries.get('path.utf-8') ?? file.entries.get('path');
  if (raw === undefined) return [];
  if (!Array.isArray(raw)) throw new ParseError('path is not a list');
  const elements: string[] = [];
  for (const part of raw) {
    const bytes = as_bytes(part);
    if (bytes === undefined) throw new ParseError('bad path element');
    const element = engine_path_element(bytes);
    if (element !== null) elements.push(element);
  }
  return elements;
}

function is_pad_file(file: BDict): boolean {
  const attr = file.entries.get('attr');
  return is_bytes(attr) && attr.includes(0x70);
}

/**
 * The files of a v2 `file tree` (BEP 52) in the order of its keys, which is the engine's order:
 * a directory is a dictionary of its entries, a file one whose only key is "" and holds its length.
 */
function read_file_tree(tree: BDict, dirs: readonly string[], files: TorrentFile[]): void {
  for (const [key, node] of tree.entries) {
    if (!is_dict(node)) throw new ParseError('bad file tree entry');
    const element = engine_path_element(key_bytes(key));
    const path = element === null ? dirs : [...dirs, element];
    const file = node.entries.get('');
    if (file === undefined) {
      read_file_tree(node, path, files);
      continue;
    }
    if (!is_dict(file) || node.entries.size !== 1) throw new ParseError('bad file entry');
    // The engine refuses padding inside a v2 file tree.
    if (is_pad_file(file)) throw new ParseError('padding in a file tree');
    files.push({ path: path.join('/'), size: as_size(file.entries.get('length')), index: files.length });
  }
}

function read_info(info: BDict, raw: Uint8Array): TorrentFileInfo | null {
  const given = as_bytes(info.entries.get('name.utf-8')) ?? as_bytes(info.entries.get('name')) ?? enc.encode('torrent');
  // The name of a folder: one the engine would drop becomes the torrent's hash.
  const folder = () => engine_path_element(given) ?? hash_name(raw);
  const list = info.entries.get('files');
  const tree = info.entries.get('file tree');
  const files: TorrentFile[] = [];
  let name: string;
  if (!Array.isArray(list) && info.entries.get('meta version') === 2 && is_dict(tree)) {
    // A v2-only torrent. One file alone at the top is a single-file torrent named after it.
    const [key, node] = tree.entries.size === 1 ? [...tree.entries][0] : ['', null];
    const single = is_dict(node) && node.entries.has('');
    name = single ? engine_name(key_bytes(key)) : folder();
    read_file_tree(tree, single ? [] : [name], files);
  } else if (Array.isArray(list)) {
    name = folder();
    for (const entry of list) {
      if (!is_dict(entry)) throw new ParseError('bad file entry');
      // Padding between files (BEP 47) is no file to choose, and the engine leaves it out of
      // its own numbering, so the index counts real files only.
      if (is_pad_file(entry)) continue;
      const path = [name, ...path_elements(entry)].join('/');
      files.push({ path, size: as_size(entry.entries.get('length')), index: files.length });
    }
  } else {
    name = engine_name(given);
    files.push({ path: name, size: as_size(info.entries.get('length')), index: 0 });
  }
  if (files.length === 0) return null;
  const totalSize = files.reduce((sum, f) => sum + f.size, 0);
  return { name, files, totalSize };
}

/** The root dictionary's `info` dictionary with its raw bytes, or null. */
export function read_info_dict(bytes: Uint8Array): { info: BDict; raw: Uint8Array } | null {
  const root = bdecode(bytes);
  if (!is_dict(root)) return null;
  const info = root.entries.get('info');
  const span = root.spans?.get('info');
  if (!is_dict(info) || !span) return null;
  return { info, raw: bytes.subarray(span[0], span[1]) };
}

/** The torrent's name and files, or null when there is no usable `info`; a malformed file list throws ParseError. */
export function read_torrent_file(bytes: Uint8Array): TorrentFileInfo | null {
  const found = read_info_dict(bytes);
  return found ? read_info(found.info, found.raw) : null;
}

/** The torrent's name and files, or null when the bytes are not a usable .torrent. Never throws. */
export function parse_torrent_file(bytes: Uint8Array): TorrentFileInfo | null {
  try {
    return read_torrent_file(bytes);
  } catch {
    return null;
  }
}

/** The most files the add dialog lists for one torrent; one with more is added whole, unlisted. */
export const FILE_LIST_LIMIT = 10000;

/** What the add dialog takes from a .torrent: its name and total size, and its files up to the limit. */
export interface ListedTorrent {
  name: string;
  totalSize: number;
  /** Null for a torrent with more files than the dialog lists. */
  info: TorrentFileInfo | null;
}

/** `parse_torrent_file` with the file list left out beyond FILE_LIST_LIMIT; null when it gives null. */
export function listable_torrent_file(bytes: Uint8Array): ListedTorrent | null {
  const info = parse_torrent_file(bytes);
  if (!info) return null;
  return { name: info.name, totalSize: info.totalSize, info: info.files.length <= FILE_LIST_LIMIT ? info : null };
}

/** `path` without a leading "name/"; unchanged otherwise. */
export function strip_root_folder(name: string, path: string): string {
  const prefix = name + '/';
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}
