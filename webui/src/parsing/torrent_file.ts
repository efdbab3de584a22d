// Reads the file list of a .torrent file in the page, before anything is sent to the engine.
import { bdecode, is_dict, ParseError, type BDict, type BValue } from './bencode';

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

function as_text(v: BValue | undefined): string | undefined {
  if (typeof v === 'string') return v;
  if (typeof v === 'number') return String(v);
  return undefined;
}

// A size is a byte count; anything else (absent, text, NaN, negative) counts as 0.
function as_size(v: BValue | undefined): number {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0;
}

// The engine's clean-up of a name or path element before it writes the file: NUL, "/", "\" and
// the controls of writing direction go, every other control character becomes "_", an empty
// element becomes "_", and an element left as "." or ".." (or nothing) is dropped.
// eslint-disable-next-line no-control-regex -- these are the characters it removes
const DROPPED = /[\u0000/\\\u200e\u200f\u202a-\u202e]/g;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0001-\u001f]/g;

/** A path element as the engine writes it, or null when it leaves the element out. */
export function engine_path_element(element: string): string | null {
  if (element === '') return '_';
  const text = element.replace(DROPPED, '').replace(CONTROL, '_');
  return text === '' || text === '.' || text === '..' ? null : text;
}

/** The torrent's name as the engine writes it; one it would drop entirely is shown as it stands. */
function engine_name(name: string): string {
  return engine_path_element(name) ?? name;
}

function path_elements(file: BDict): string[] {
  const raw = file.entries.get('path.utf-8') ?? file.entries.get('path');
  if (raw === undefined) return [];
  if (!Array.isArray(raw)) throw new ParseError('path is not a list');
  const elements: string[] = [];
  for (const part of raw) {
    const text = as_text(part);
    if (text === undefined) throw new ParseError('bad path element');
    const element = engine_path_element(text);
    if (element !== null) elements.push(element);
  }
  return elements;
}

function is_pad_file(file: BDict): boolean {
  const attr = file.entries.get('attr');
  return typeof attr === 'string' && attr.includes('p');
}

/**
 * The files of a v2 `file tree` (BEP 52) in the order of its keys, which is the engine's order:
 * a directory is a dictionary of its entries, a file one whose only key is "" and holds its length.
 */
function read_file_tree(tree: BDict, dirs: readonly string[], files: TorrentFile[]): void {
  for (const [key, node] of tree.entries) {
    if (!is_dict(node)) throw new ParseError('bad file tree entry');
    const element = engine_path_element(key);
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

function read_info(info: BDict): TorrentFileInfo | null {
  let name = engine_name(as_text(info.entries.get('name.utf-8')) ?? as_text(info.entries.get('name')) ?? 'torrent');
  const list = info.entries.get('files');
  const tree = info.entries.get('file tree');
  const files: TorrentFile[] = [];
  if (!Array.isArray(list) && info.entries.get('meta version') === 2 && is_dict(tree)) {
    // A v2-only torrent. One file alone at the top is a single-file torrent named after it.
    const [key, node] = tree.entries.size === 1 ? [...tree.entries][0] : ['', null];
    const single = is_dict(node) && node.entries.has('');
    if (single) name = engine_name(key);
    read_file_tree(tree, single ? [] : [name], files);
  } else if (Array.isArray(list)) {
    for (const entry of list) {
      if (!is_dict(entry)) throw new ParseError('bad file entry');
      // Padding between files (BEP 47) is no file to choose, and the engine leaves it out of
      // its own numbering, so the index counts real files only.
      if (is_pad_file(entry)) continue;
      const path = [name, ...path_elements(entry)].join('/');
      files.push({ path, size: as_size(entry.entries.get('length')), index: files.length });
    }
  } else {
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
  return found ? read_info(found.info) : null;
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
