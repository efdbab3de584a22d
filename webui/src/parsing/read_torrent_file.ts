// The add dialog's reading of a chosen .torrent file: in a worker where the page can start one, so
// that a file of tens of megabytes never holds up the page; on the main thread elsewhere.
import { listable_torrent_file, type ListedTorrent } from './torrent_file';

type Done = (info: ListedTorrent | null) => void;

let worker: Worker | null | undefined;
const waiting = new Map<number, { file: Blob; done: Done }>();
let next_id = 0;

async function read_here(file: Blob): Promise<ListedTorrent | null> {
  return listable_torrent_file(new Uint8Array(await file.arrayBuffer()));
}

function parser(): Worker | null {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker !== 'function') return null;
  try {
    const w = new Worker(new URL('./torrent_file_worker.ts', import.meta.url), { type: 'module' });
    w.onmessage = (e: MessageEvent<{ id: number; info: ListedTorrent | null }>) => {
      const request = waiting.get(e.data.id);
      waiting.delete(e.data.id);
      request?.done(e.data.info);
    };
    // A worker that cannot start (or fails) leaves its files, and every later one, to the main thread.
    w.onerror = () => {
      w.terminate();
      worker = null;
      const left = [...waiting.values()];
      waiting.clear();
      for (const { file, done } of left) read_here(file).then(done, () => done(null));
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

/** The torrent as `listable_torrent_file` gives it; null when it gives none or the file cannot be read. */
export function read_torrent_file(file: Blob): Promise<ListedTorrent | null> {
  const w = parser();
  if (!w) return read_here(file).catch(() => null);
  return new Promise((done) => {
    const id = next_id++;
    waiting.set(id, { file, done });
    w.postMessage({ id, file });
  });
}
