// Adding torrents with a choice of files: the engine's add call returns no hash, so the new
// torrent is found in the store. Its hash is known in advance where possible (the info-hash of a
// .torrent, the topic of a magnet), so that another new torrent is never taken for it.
import type { StringKey } from '../../i18n';
import type { AddOptions } from '../../api';
import { EngineApi } from '../../api';
import { magnet_info_hash as magnet_hash, torrent_info_hash } from '../../parsing/info_hash';
import type { TorrentFileInfo } from '../../parsing/torrent_file';
import { sleep } from '../common/sleep';

export const NEW_TORRENT_POLL_MS = 200;
export const NEW_TORRENT_WAIT_MS = 8000;
export const FILE_LIST_TRIES = 20;
export const FILE_LIST_RETRY_MS = 200;

/** One .torrent file chosen in the add dialog. */
export interface AddFileEntry {
  file: File;
  /** The torrent's name, else the file's name without ".torrent". */
  name: string;
  /** The torrent's total size, else the file's own. */
  size: number;
  parsed: TorrentFileInfo | null;
  checks: boolean[];
}

/** The hashes the page currently knows, in the store's own order. */
export type HashSource = () => readonly string[];

export interface EngineFile {
  name: string;
  size: number;
  index: number;
}

export const STOPPED: AddOptions = { stopped: 'true', paused: 'true' };
const STARTED: AddOptions = { stopped: 'false', paused: 'false' };

/** The first Web API version whose `torrents/add` takes `stopCondition` (the engine's 4.5 series). */
export const STOP_CONDITION_API = [2, 8, 18] as const;

/** Whether an engine of this Web API version ("2.8.19") takes `stopCondition` on an add. */
export function takes_stop_condition(api_version: string): boolean {
  const parts = api_version.trim().split('.');
  if (parts.length < 2 || parts.some((p) => !/^\d+$/.test(p))) return false;
  for (const [i, least] of STOP_CONDITION_API.entries()) {
    const n = Number(parts[i] ?? 0);
    if (n !== least) return n > least;
  }
  return true;
}

/**
 * Lets a magnet whose files were not chosen download all of them, or leaves it stopped. A start
 * alone would leave the engine's stop at the metadata in place; stopping first drops it.
 */
export async function release_whole(hash: string, keep_stopped: boolean): Promise<void> {
  await EngineApi.stop([hash]).catch(() => {});
  if (!keep_stopped) await EngineApi.start([hash]).catch(() => {});
}

/**
 * The first hash that is not in `snapshot`, looking every `poll` ms for up to `limit` ms; null when
 * none appears. With `expected` (the hash of what the engine just accepted) only that hash counts,
 * also when the store still lists it from before: the engine refuses a torrent it already has, so
 * a listed one was just removed and is now the new one.
 */
export async function wait_for_new_torrent(
  hashes: HashSource,
  snapshot: ReadonlySet<string>,
  expected: string | null = null,
  limit = NEW_TORRENT_WAIT_MS,
  poll = NEW_TORRENT_POLL_MS,
): Promise<string | null> {
  const deadline = Date.now() + limit;
  for (;;) {
    const fresh = hashes().find((h) => (expected === null ? !snapshot.has(h) : h === expected));
    if (fresh !== undefined) return fresh;
    if (Date.now() >= deadline) return null;
    await sleep(poll);
  }
}

/** The engine's file records of a `files` reply. */
export function engine_files(reply: unknown): EngineFile[] {
  if (!Array.isArray(reply)) return [];
  return reply.map((r: Record<string, unknown>, i) => ({
    name: String(r?.name ?? ''),
    size: typeof r?.size === 'number' ? r.size : 0,
    index: typeof r?.index === 'number' ? r.index : i,
  }));
}

/** The engine's file list of `hash`, asked up to `tries` times; empty when it never came. */
export async function fetch_files_with_retry(hash: string, tries = FILE_LIST_TRIES): Promise<EngineFile[]> {
  for (let i = 0; i < tries; i++) {
    try {
      const files = engine_files(await EngineApi.files(hash));
      if (files.length > 0) return files;
    } catch {
      // not known yet, or the engine is busy: asked again
    }
    if (i + 1 < tries) await sleep(FILE_LIST_RETRY_MS);
  }
  return [];
}

/**
 * The engine's indices of the unticked files, or null when the engine's list is not the parsed
 * one. Files are matched by index, which is their place in the torrent's file list; the engine's
 * names may differ (its content layout, its clean-up of path elements, duplicate names), so only
 * the count and each file's size confirm the match.
 */
export function unticked_engine_indices(
  parsed: TorrentFileInfo,
  checks: readonly boolean[],
  records: readonly EngineFile[],
): number[] | null {
  if (records.length !== parsed.files.length) return null;
  const by_index = new Map(records.map((r) => [r.index, r]));
  const unwanted: number[] = [];
  for (const [i, file] of parsed.files.entries()) {
    if (by_index.get(file.index)?.size !== file.size) return null;
    if (!checks[i]) unwanted.push(file.index);
  }
  return unwanted;
}

/**
 * Adds the entry stopped, sets its unticked files to priority 0 once the engine lists it, then
 * starts it unless a stopped start was asked for. False when the choice could not be applied: the
 * torrent then stays stopped with all its files, never downloading what the user left out. A
 * failed add is raised.
 */
export async function add_with_file_selection(
  entry: AddFileEntry,
  options: AddOptions,
  start_stopped: boolean,
  hashes: HashSource,
): Promise<boolean> {
  const snapshot = new Set(hashes());
  const expected = await torrent_info_hash(new Uint8Array(await entry.file.arrayBuffer()));
  await EngineApi.addFiles([entry.file], { ...options, ...STOPPED });
  const hash = await wait_for_new_torrent(hashes, snapshot, expected);
  if (hash === null || !entry.parsed) return false;

  const unwanted = unticked_engine_indices(entry.parsed, entry.checks, await fetch_files_with_retry(hash));
  if (unwanted === null) return false;
  if (unwanted.length > 0) {
    try {
      await EngineApi.setFilePriority(hash, unwanted, 0);
    } catch {
      return false;
    }
  }
  if (!start_stopped) await EngineApi.start([hash]).catch(() => {});
  return true;
}

export interface AddRequest {
  links: string;
  entries: readonly AddFileEntry[];
  category: string;
  /** The chosen category's own save path, empty when it has none. */
  categorySavePath: string;
  savePath: string;
  startStopped: boolean;
  /** The engine adds new torrents stopped (its own setting). */
  engineAddsStopped: boolean;
  uploadDisabled: boolean;
  magnetSelectFiles: boolean;
  /** The engine takes `stopCondition` (`takes_stop_condition`). */
  magnetStopCondition: boolean;
}

export interface AddTargets {
  hashes: HashSource;
  /** A magnet added for file selection, with whether it should end stopped. */
  queueMagnet: (hash: string, keep_stopped: boolean) => void;
  /** A torrent whose file choice could not be applied; it was left stopped with all its files. */
  unmatched: (name: string) => void;
  /** The links, or an entry, reached the engine. */
  sent?: (what: 'links' | AddFileEntry) => void;
}

/** The string key of what blocks the request, or null when it can be sent. */
export function submit_problem(req: Pick<AddRequest, 'links' | 'entries'>): StringKey | null {
  if (req.links.trim() === '' && req.entries.length === 0) return 'add.needInput';
  if (req.entries.some((e) => e.parsed && !e.checks.some(Boolean))) return 'add.needFiles';
  return null;
}

export function is_magnet(line: string): boolean {
  return /^magnet:/i.test(line);
}

/** The trimmed, non-empty lines of a links box. */
export function link_lines(text: string): string[] {
  return text
    .trim()
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '');
}

// The engine downloads a .torrent from these addresses (its scheme in any case).
const ADDRESS = /^(https?|ftp|file):\/\//i;
// A bare info-hash: 40 hex digits or 32 of base32.
const BARE_HASH = /^([0-9a-f]{40}|[a-z2-7]{32})$/i;

/**
 * Whether the engine takes this line of the links box: a magnet link with a topic it reads ("magnet:"
 * in lower case, as the engine wants it), a web, FTP or file address, or a bare info-hash. Any other
 * text it drops, and answers "Ok." when another line of the same request was taken.
 */
export function engine_takes_link(line: string): boolean {
  if (is_magnet(line)) return line.startsWith('magnet:') && magnet_hash(line) !== null;
  return ADDRESS.test(line) || BARE_HASH.test(line);
}

/** The lines of a links box the engine would not take, in their order. */
export function refused_links(text: string): string[] {
  return link_lines(text).filter((l) => !engine_takes_link(l));
}

/** Sends every add of the request, one after another; the first refused add is raised. */
export async function submit_adds(req: AddRequest, targets: AddTargets): Promise<void> {
  const common: AddOptions = {};
  if (req.uploadDisabled) common.uploadDisabled = 'true';
  if (req.category) common.category = req.category;
  // The engine files a torrent by its category's path only under automatic management, which Kivo
  // never turns on: without a path of its own, a categorised torrent is sent with its category's.
  const save_path = req.savePath.trim() || (req.category ? req.categorySavePath.trim() : '');
  if (save_path) common.savepath = save_path;
  const with_start: AddOptions = req.startStopped ? { ...common, ...STOPPED } : common;

  const links = req.links.trim();
  if (links) {
    const lines = link_lines(links);
    const magnets = lines.filter(is_magnet);
    if (req.magnetSelectFiles && magnets.length > 0) {
      // Where the engine can stop a magnet as soon as it has the file list, nothing is downloaded
      // before the choice. Otherwise it runs until the dialog sees the list and stops it.
      const held = req.magnetStopCondition;
      const keep_stopped = req.startStopped || req.engineAddsStopped;
      // One the engine added stopped would never fetch its file list: it runs until the list is
      // there, then ends stopped as the engine's setting asks.
      const magnet_options: AddOptions = held
        ? { ...common, ...(req.engineAddsStopped ? STARTED : {}), stopCondition: 'MetadataReceived' }
        : common;
      for (const magnet of magnets) {
        const snapshot = new Set(targets.hashes());
        await EngineApi.addUrls(magnet, magnet_options);
        const expected = magnet_hash(magnet);
        const hash = await wait_for_new_torrent(targets.hashes, snapshot, expected);
        if (hash !== null) {
          if (req.engineAddsStopped && !held) await EngineApi.start([hash]).catch(() => {});
          targets.queueMagnet(hash, keep_stopped);
        }
        // Never listed, so never chosen: it downloads everything as a plain add would, and a
        // stopped start asked for still ends stopped (it was added without the start options).
        else if (expected !== null && held) await release_whole(expected, keep_stopped);
        else if (expected !== null && req.startStopped) await EngineApi.stop([expected]).catch(() => {});
      }
      const others = lines.filter((l) => !is_magnet(l));
      if (others.length > 0) await EngineApi.addUrls(others.join('\n'), with_start);
    } else {
      await EngineApi.addUrls(links, with_start);
    }
    targets.sent?.('links');
  }

  for (const entry of req.entries) {
    if (!entry.parsed || entry.checks.every(Boolean)) {
      await EngineApi.addFiles([entry.file], with_start);
    } else {
      // Added stopped for the file choice, it starts only where a plain add would have started.
      const applied = await add_with_file_selection(
        entry,
        common,
        req.startStopped || req.engineAddsStopped,
        targets.hashes,
      );
      if (!applied) targets.unmatched(entry.name);
    }
    targets.sent?.(entry);
  }
}
