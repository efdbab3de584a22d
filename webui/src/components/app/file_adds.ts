// Posting a .torrent file that the shell handed over. The engine refuses ("Fails.") a torrent it
// holds already, as it does one it cannot read; a record handed over again (its acknowledgement
// went with a Kivo that ended) is often one it holds, and counts as added.
import { ApiError, EngineApi, EngineTimeout, set_api_root } from '../../api';
import { base64_to_bytes } from '../../shell/base64';
import { read_info_dict } from '../../parsing/torrent_file';

export interface FileAddApi {
  addFiles(files: File[]): Promise<unknown>;
  /** The hashes of the torrents the engine lists under one of these ids. */
  torrentHashes(hashes: readonly string[]): Promise<string[]>;
}

/** How often, and how far apart, the engine is asked whether it lists a torrent whose add it refused. */
export const LISTED_TRIES = 5;
export const LISTED_RETRY_MS = 200;

const hex = (bytes: ArrayBuffer) => Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');

/**
 * The ids the engine may list the torrent under: the SHA-1 of its `info` (a v1 torrent, or a hybrid
 * it first knew by a v1 link) and, with v2 metadata (hybrid or v2 only), the first 20 bytes of the
 * SHA-256, which is how it lists those. None when the bytes hold no `info` or the page has no digest.
 */
export async function engine_ids(bytes: Uint8Array): Promise<string[]> {
  const subtle = globalThis.crypto?.subtle;
  let found: ReturnType<typeof read_info_dict>;
  try {
    found = read_info_dict(bytes);
  } catch {
    return [];
  }
  if (!found || !subtle) return [];
  const raw = found.raw.slice();
  const ids = [hex(await subtle.digest('SHA-1', raw))];
  if (found.info.entries.get('meta version') === 2) ids.push(hex(await subtle.digest('SHA-256', raw)).slice(0, 40));
  return ids;
}

const is_refusal = (e: unknown) => e instanceof ApiError && e.message === 'Fails.';

async function listed(ids: string[], api: FileAddApi, tries: number, pause: number): Promise<boolean> {
  for (let i = 0; i < tries; i++) {
    if (i > 0) await new Promise((resolve) => setTimeout(resolve, pause));
    try {
      if ((await api.torrentHashes(ids)).length > 0) return true;
    } catch {
      // Asked again; in the end the refusal stands.
    }
  }
  return false;
}

/**
 * Posts the file. Resolves to "added", or to "listed" when the engine refused it and
 * lists its torrent (asked a few times: a torrent it is still loading is not listed yet); rejects with
 * the refusal otherwise, and with any other failure as it came.
 */
export async function add_torrent_file(
  file: File,
  api: FileAddApi,
  tries = LISTED_TRIES,
  pause = LISTED_RETRY_MS,
): Promise<'added' | 'listed'> {
  try {
    await api.addFiles([file]);
    return 'added';
  } catch (e) {
    if (!is_refusal(e)) throw e;
    const ids = await engine_ids(new Uint8Array(await file.arrayBuffer()));
    if (ids.length > 0 && (await listed(ids, api, tries, pause))) return 'listed';
    throw e;
  }
}

// What the page and the worker that posts its files say to each other. The page hands over a file's
// base64 text part by part, each when the worker asks for it, so that the worker never queues more
// than one part of a large file ahead of a small file handed over after it.
export interface PartMessage {
  job: number;
  /** The address of the page's folder, which the engine's API is relative to. */
  root: string;
  name: string;
  index: number;
  count: number;
  text: string;
}

/** What became of a file: the engine took it, it lists it already, or the text held no file. */
export type FileAddOutcome = 'added' | 'listed' | 'unreadable';

export type WorkerReply =
  | { job: number; next: number }
  | { job: number; outcome: FileAddOutcome }
  | { job: number; refused: { status: number; message: string } }
  | { job: number; failed: { timeout_ms?: number; message: string } };

export interface WorkerScope {
  onmessage: ((e: MessageEvent<PartMessage>) => void) | null;
  postMessage(message: WorkerReply): void;
}

/** The .torrent file of these parts, as the engine is sent it. */
export const torrent_file = (parts: Blob[], name: string) =>
  new File(parts, name, { type: 'application/x-bittorrent' });

async function post(job: number, file: File, api: FileAddApi): Promise<WorkerReply> {
  try {
    return { job, outcome: await add_torrent_file(file, api) };
  } catch (e) {
    if (e instanceof ApiError) return { job, refused: { status: e.status, message: e.message } };
    return { job, failed: { timeout_ms: e instanceof EngineTimeout ? e.ms : undefined, message: String(e) } };
  }
}

/** The worker's side: decodes each part as it comes, asks for the next, and posts the file after the last. */
export function serve_file_adds(scope: WorkerScope, api: FileAddApi = EngineApi): void {
  // The parts decoded so far of each file on its way. One blob each: the web view hands a blob's bytes
  // to its network process through the page's main thread, and would hand a whole file at once.
  const files = new Map<number, Blob[]>();
  scope.onmessage = (e) => {
    const { job, root, name, index, count, text } = e.data;
    set_api_root(root);
    const parts = files.get(job) ?? [];
    files.set(job, parts);
    try {
      parts.push(new Blob([base64_to_bytes(text)]));
    } catch {
      // Unreadable base64: nothing to add, ever.
      files.delete(job);
      return scope.postMessage({ job, outcome: 'unreadable' });
    }
    if (index + 1 < count) return scope.postMessage({ job, next: index + 1 });
    files.delete(job);
    void post(job, torrent_file(parts, name), api).then((reply) => scope.postMessage(reply));
  };
}
