// The page's half of the pending adds: links go to the add dialog, files straight to the engine.
import { base64_to_blobs_in_steps } from '../../shell';
import { PENDING_ADDS_POLL_MS } from './constants';

export interface PendingAddRecord {
  kind?: string;
  url?: string;
  name?: string;
  dataBase64?: string;
  // A large file's base64 text comes in parts instead, so that the page never holds it in one piece.
  dataBase64Parts?: unknown;
}

function base64_texts(item: PendingAddRecord): string[] {
  const parts = item.dataBase64Parts;
  if (Array.isArray(parts) && parts.every((p) => typeof p === 'string')) return parts;
  return [item.dataBase64 ?? ''];
}

export interface DrainDeps {
  drain(): unknown[];
  ui: { openAddWithUrls(text: string): void };
  api: { addFiles(files: File[]): Promise<unknown> };
}

// Files are decoded a step at a time, one after another, so they reach the engine in the order given.
let files_done: Promise<void> = Promise.resolve();
// The adds posted and not yet answered, and the loop's deps once it runs.
const posted = new Set<Promise<unknown>>();
let loop_deps: DrainDeps | null = null;

async function add_file(item: PendingAddRecord, deps: DrainDeps): Promise<void> {
  let file: File;
  try {
    file = new File(await base64_to_blobs_in_steps(base64_texts(item)), item.name || 'file.torrent', {
      type: 'application/x-bittorrent',
    });
  } catch {
    return; // Unreadable base64: nothing to add.
  }
  const sent = deps.api.addFiles([file]);
  posted.add(sent);
  // A refusal still surfaces as an unhandled rejection, which the page shows.
  void sent.finally(() => posted.delete(sent));
}

/** Takes the records: links open the add dialog at once; files are posted as soon as they are decoded. */
export function drain_once(deps: DrainDeps): Promise<void> {
  for (const item of deps.drain() as PendingAddRecord[]) {
    if (!item || typeof item !== 'object') continue;
    if (item.kind === 'url') {
      deps.ui.openAddWithUrls(String(item.url ?? ''));
      continue;
    }
    files_done = files_done.then(() => add_file(item, deps));
  }
  return files_done;
}

/**
 * Before Kivo ends: drains what the shell has pushed meanwhile and resolves once every file posted so
 * far was answered (or refused), draining again whatever came while it waited. Nothing to do before
 * the loop runs.
 */
export async function settle_pending_adds(deps: DrainDeps | null = loop_deps): Promise<void> {
  if (!deps) return;
  for (;;) {
    await drain_once(deps);
    if (posted.size === 0) return;
    await Promise.allSettled([...posted]);
  }
}

/** Drains now and then every second, for the life of the page. */
export function start_drain_loop(deps: DrainDeps): void {
  loop_deps = deps;
  void drain_once(deps);
  setInterval(() => void drain_once(deps), PENDING_ADDS_POLL_MS);
}
