// Hands the .torrent files of the shell's records to a worker, which decodes and posts them, so that
// a large file never holds up the page and a small one handed over after it does not wait for it.
// Where the page cannot start a worker, or it fails, the files are decoded here a step at a time.
import { ApiError, EngineTimeout } from '../../api';
import { base64_to_blobs_in_steps } from '../../shell';
import {
  add_torrent_file,
  torrent_file,
  type FileAddApi,
  type FileAddOutcome,
  type PartMessage,
  type WorkerReply,
} from './file_adds';

export interface FileSend {
  /** Resolves once the file has left the page's hands: every part with the worker, or posted. */
  handed: Promise<void>;
  /** The engine's answer: rejects with its refusal, or with the failure that left it unanswered. */
  outcome: Promise<FileAddOutcome>;
}

interface Job {
  name: string;
  parts: readonly string[];
  api: FileAddApi;
  handed(): void;
  resolve(outcome: FileAddOutcome): void;
  reject(e: unknown): void;
}

let worker: Worker | null | undefined;
const jobs = new Map<number, Job>();
let next_job = 0;
// Files decoded here go one after another, so they reach the engine in the order given.
let here_done: Promise<void> = Promise.resolve();

function send_here(job: Job): void {
  here_done = here_done.then(async () => {
    let file: File;
    try {
      file = torrent_file(await base64_to_blobs_in_steps(job.parts), job.name);
    } catch {
      job.handed();
      return job.resolve('unreadable');
    }
    const outcome = add_torrent_file(file, job.api);
    job.handed();
    outcome.then(job.resolve, job.reject);
  });
}

const page_root = () => new URL('.', document.baseURI).href;

function post_part(w: Worker, id: number, job: Job, index: number): void {
  const message: PartMessage = {
    job: id,
    root: page_root(),
    name: job.name,
    index,
    count: job.parts.length,
    text: job.parts[index],
  };
  w.postMessage(message);
  if (index + 1 === job.parts.length) job.handed();
}

function on_reply(w: Worker, reply: WorkerReply): void {
  const job = jobs.get(reply.job);
  if (!job) return;
  if ('next' in reply) return post_part(w, reply.job, job, reply.next);
  jobs.delete(reply.job);
  job.handed();
  if ('outcome' in reply) job.resolve(reply.outcome);
  else if ('refused' in reply) job.reject(new ApiError(reply.refused.status, reply.refused.message));
  else
    job.reject(
      reply.failed.timeout_ms !== undefined
        ? new EngineTimeout(reply.failed.timeout_ms)
        : new Error(reply.failed.message),
    );
}

function poster(): Worker | null {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker !== 'function') return null;
  try {
    const w = new Worker(new URL('./file_add_worker.ts', import.meta.url), { type: 'module' });
    w.onmessage = (e: MessageEvent<WorkerReply>) => on_reply(w, e.data);
    // A worker that cannot start (or fails) leaves its files, and every later one, to the page; a
    // file it had posted already the engine then lists, which counts as added.
    w.onerror = () => {
      w.terminate();
      worker = null;
      const left = [...jobs.values()];
      jobs.clear();
      for (const job of left) send_here(job);
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

/**
 * Decodes the file from its base64 texts (see `base64_to_blobs_in_steps`) and posts it to the engine:
 * in the worker through the page's `EngineApi`, here through `api`.
 */
export function send_torrent_file(name: string, parts: readonly string[], api: FileAddApi): FileSend {
  let handed!: () => void;
  const handed_promise = new Promise<void>((resolve) => (handed = resolve));
  let job!: Job;
  const outcome = new Promise<FileAddOutcome>(
    (resolve, reject) => (job = { name, parts, api, handed, resolve, reject }),
  );
  const w = poster();
  if (!w) {
    send_here(job);
  } else {
    const id = next_job++;
    jobs.set(id, job);
    post_part(w, id, job, 0);
  }
  return { handed: handed_promise, outcome };
}
