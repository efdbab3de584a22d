import { native_join } from '../common/native_path';

export interface ContentPathFields {
  content_path?: string;
  save_path?: string;
  name?: string;
}

/** The path a double-click or "Open" hands to the shell, or null when the torrent has none. */
export function torrent_content_path(t: ContentPathFields): string | null {
  if (t.content_path) return t.content_path;
  const save = t.save_path;
  if (!save) return null;
  return native_join(save, t.name ?? '');
}
