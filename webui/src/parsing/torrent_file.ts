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

function path_elements(file: BDict): string[] {
  const raw = file.entries.get('path.utf-8') ?? file.entries.get('path');
  if (raw === undefined) return [];
  if (!Array.isArray(raw)) throw new ParseError('path is not a list');
  return raw.map((part) => {
    const text = as_text(part);
    if (text === undefined) throw new ParseError('bad path element');
    return text;
  });
}

function is_pad_file(file: BDict): boolean {
  const attr = file.entries.get('attr');
  return typeof attr === 'string' && attr.includes('p');
}

function read_info(info: BDict): TorrentFileInfo | null {
  const name = as_text(info.entries.get('name.utf-8')) ?? as_text(info.entries.get('name')) ?? 'torrent';
  const list = info.entries.get('files');
  const files: TorrentFile[] = [];
  if (Array.isArray(list)) {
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

/** `parse_torrent_file`, but null for a torrent with more files than the add dialog lists. */
export function listable_torrent_file(bytes: Uint8Array): TorrentFileInfo | null {
  const info = parse_torrent_file(bytes);
  return info && info.files.length <= FILE_LIST_LIMIT ? info : null;
}

/** `path` without a leading "name/"; unchanged otherwise. */
export function strip_root_folder(name: string, path: string): string {
  const prefix = name + '/';
  return path.startsWith(prefix) ? path.slice(prefix.length) : path;
}
