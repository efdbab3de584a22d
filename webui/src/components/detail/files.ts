// Files of the shown torrent: which can be opened, and where they lie on disk.
import { native_join } from '../common/native_path';

export interface EngineFileRow {
  index: number;
  name: string;
  size: number;
  progress: number;
  priority: number;
}

export interface FileLocation {
  save_path?: unknown;
  download_path?: unknown;
  content_path?: unknown;
  progress?: unknown;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export const can_open_file = (f: Pick<EngineFileRow, 'priority' | 'progress'>) => f.priority !== 0 && f.progress >= 1;

const inside = (path: string, folder: string) =>
  path === folder ||
  path.startsWith(
    folder.endsWith('/') || folder.endsWith('\\') ? folder : folder + (folder.includes('\\') ? '\\' : '/'),
  );

/**
 * The folder the torrent's files are in now. While the incomplete folder is in use (`download_path`)
 * an unfinished torrent's files lie there, not in `save_path`; the content path tells which of the two
 * holds them, and without one an unfinished torrent is taken to be in the incomplete folder.
 */
export function file_base(torrent: FileLocation | undefined, properties: FileLocation | null): string | null {
  const save = text(torrent?.save_path) || text(properties?.save_path);
  const incomplete = text(torrent?.download_path) || text(properties?.download_path);
  if (!incomplete) return save || null;
  const content = text(torrent?.content_path);
  if (content) {
    const holders = [save, incomplete].filter((f) => f && inside(content, f)).sort((a, b) => b.length - a.length);
    if (holders.length > 0) return holders[0];
  }
  const progress = Number(torrent?.progress ?? properties?.progress ?? 1);
  return progress < 1 ? incomplete : save || null;
}

export function file_path(base: string, f: Pick<EngineFileRow, 'name'>): string {
  return native_join(base, f.name);
}
