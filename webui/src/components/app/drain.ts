// The page's half of the pending adds: links go to the add dialog, files straight to the engine. The
// shell keeps each record until the page acknowledges it by its id: a file once the engine answered
// its add, a link once the user submitted or closed the add dialog that holds it.
import { ApiError } from '../../api';
import { PENDING_ADDS_POLL_MS, QUIT_ADDS_WAIT_MS } from './constants';
import type { FileAddApi } from './file_adds';
import { send_torrent_file } from './file_sender';

export interface PendingAddRecord {
  id?: string;
  kind?: string;
  url?: string;
  name?: string;
  dataBase64?: string;
  // A large file's base64 text comes in parts instead, so that the page never holds it in one piece.
  dataBase64Parts?: unknown;
}

function base64_texts(item: PendingAddRecord): string[] {
  const parts = item.dataBase64Parts;
  if (Array.isArray(parts) && parts.length > 0 && parts.every((p) => typeof p === 'string')) return parts;
  return [item.dataBase64 ?? ''];
}

export interface DrainDeps {
  drain(): unknown[];
  ui: { openAddWithUrls(text: string, id?: string): void };
  api: FileAddApi;
  /** Tells the shell that the records with these ids are done with. */
  acknowledge(ids: string[]): void;
}

// The ids of the records done with, kept for the life of the tab (its reloads included), so that a
// record the shell hands over again, whose acknowledgement went with the page that sent it, is only
// acknowledged again. The newest DONE_KEPT are kept.
const DONE_KEY = 'kivo.pendingAddsDone';
const DONE_KEPT = 1000;

function read_done(): string[] {
  try {
    const list: unknown = JSON.parse(sessionStorage.getItem(DONE_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

let done_ids: Set<string> | null = null;
const done = () => (done_ids ??= new Set(read_done()));
// Records being added: posted and not answered, or waiting in the add dialog.
const underway = new Set<string>();

// The adds posted and not yet answered, and the loop's deps once it runs.
const posted = new Set<Promise<unknown>>();
let loop_deps: DrainDeps | null = null;
let acknowledge: DrainDeps['acknowledge'] = () => {};

/** The records with these ids are done with: the shell is told, and they are never added again. */
export function pending_adds_done(ids: readonly (string | undefined)[]): void {
  const known = ids.filter((id): id is string => typeof id === 'string' && id !== '');
  if (known.length === 0) return;
  const set = done();
  for (const id of known) {
    underway.delete(id);
    set.delete(id);
    set.add(id);
  }
  while (set.size > DONE_KEPT) set.delete(set.values().next().value as string);
  try {
    sessionStorage.setItem(DONE_KEY, JSON.stringify([...set]));
  } catch {
    // Without the storage a record handed over again after a reload may be added twice.
  }
  acknowledge(known);
}

// The engine gave an answer: the add was taken or refused. No answer (a time-out, no connection)
// leaves the record with the shell, which hands it to the next page or start.
const engine_answered = (e: unknown) => e instanceof ApiError;

function add_file(item: PendingAddRecord, deps: DrainDeps): Promise<void> {
  const send = send_torrent_file(item.name || 'file.torrent', base64_texts(item), deps.api);
  const sent = send.outcome;
  posted.add(sent);
  // A refusal still surfaces as an unhandled rejection, which the page shows.
  void sent.finally(() => posted.delete(sent));
  sent.then(
    // Added, listed by the engine already, or unreadable (nothing to add, ever).
    () => pending_adds_done([item.id]),
    (e: unknown) => {
      if (engine_answered(e)) pending_adds_done([item.id]);
      else if (item.id) underway.delete(item.id);
    },
  );
  return send.handed;
}

/**
 * Takes the records: links open the add dialog at once; files go to be decoded and posted. Resolves
 * once every file has left the page's hands.
 */
export function drain_once(deps: DrainDeps): Promise<void> {
  acknowledge = deps.acknowledge;
  const again: string[] = [];
  const handed: Promise<void>[] = [];
  for (const item of deps.drain() as PendingAddRecord[]) {
    if (!item || typeof item !== 'object') continue;
    const id = typeof item.id === 'string' && item.id !== '' ? item.id : undefined;
    if (id !== undefined) {
      // Handed over again: one done with is acknowledged again, one under way is taken care of.
      if (done().has(id)) again.push(id);
      if (done().has(id) || underway.has(id)) continue;
      underway.add(id);
    }
    if (item.kind === 'url') {
      deps.ui.openAddWithUrls(String(item.url ?? ''), id);
      continue;
    }
    handed.push(add_file(item, deps));
  }
  if (again.length > 0) deps.acknowledge(again);
  return Promise.all(handed).then(() => {});
}

/**
 * Before Kivo ends: drains what the shell has pushed meanwhile and resolves once every file posted so
 * far was answered (or refused), draining again whatever came while it waited, or after `limit` ms.
 * Nothing to do before the loop runs.
 */
export async function settle_pending_adds(
  deps: DrainDeps | null = loop_deps,
  limit = QUIT_ADDS_WAIT_MS,
): Promise<void> {
  if (!deps) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const settled = (async () => {
    for (;;) {
      await drain_once(deps);
      if (posted.size === 0) return;
      await Promise.allSettled([...posted]);
    }
  })();
  await Promise.race([settled, new Promise((done) => (timer = setTimeout(done, limit)))]);
  clearTimeout(timer);
}

/** Drains now and then every second, for the life of the page. */
export function start_drain_loop(deps: DrainDeps): void {
  loop_deps = deps;
  void drain_once(deps);
  setInterval(() => void drain_once(deps), PENDING_ADDS_POLL_MS);
}
