// Reads the file lists of .torrent files away from the page's main thread: a large file takes seconds.
import { listable_torrent_file } from './torrent_file';

interface Scope {
  onmessage: ((e: MessageEvent<{ id: number; file: Blob }>) => void) | null;
  postMessage(message: unknown): void;
}

const scope = self as unknown as Scope;

scope.onmessage = async (e) => {
  const { id, file } = e.data;
  let info = null;
  try {
    info = listable_torrent_file(new Uint8Array(await file.arrayBuffer()));
  } catch {
    // unreadable: added whole
  }
  scope.postMessage({ id, info });
};
