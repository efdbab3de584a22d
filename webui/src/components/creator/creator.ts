// Creating a torrent: by the engine where it can, else by the shell, which hands the .torrent back
// for the page to add, seeding from where the data lies.
import { ApiError, type AddOptions } from '../../api';
import { base64_to_bytes, type CreatedTorrent, type ShellTorrentRequest } from '../../shell';

export interface CreatorForm {
  source: string;
  trackers: string;
  private: boolean;
  startSeeding: boolean;
}

/** The tracker box's lines, trimmed, without empty ones. */
export function tracker_lines(text: string): string[] {
  return text
    .trim()
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/** The fields of the engine's torrentcreator/addTask. */
export function creation_request(form: CreatorForm): Record<string, string> {
  return {
    sourcePath: form.source.trim(),
    trackers: tracker_lines(form.trackers).join('|'),
    private: String(form.private),
    startSeeding: String(form.startSeeding),
    format: 'hybrid',
  };
}

export type CreateOutcome = 'done' | 'failed' | 'unavailable';

export interface CreatorDeps {
  api: {
    createTorrent(fields: Record<string, string>): Promise<void>;
    addFiles(files: File[], options?: AddOptions): Promise<void>;
  };
  /** The shell's creator; null when the host has none. */
  createViaShell(request: ShellTorrentRequest): Promise<CreatedTorrent | null>;
}

/** The engine has no creator (4.5.2 answers 404). */
const lacks_creator = (e: unknown) => e instanceof ApiError && (e.status === 404 || e.status === 405);

export async function create_torrent(form: CreatorForm, deps: CreatorDeps): Promise<CreateOutcome> {
  const request = creation_request(form);
  try {
    await deps.api.createTorrent(request);
    return 'done';
  } catch (e) {
    if (!lacks_creator(e)) return 'failed';
  }
  const made = await deps.createViaShell({ sourcePath: request.sourcePath, trackers: request.trackers, private: form.private });
  if (made === null) return 'unavailable';
  if ('error' in made) return 'failed';
  try {
    const file = new File([base64_to_bytes(made.dataBase64)], `${made.name}.torrent`, { type: 'application/x-bittorrent' });
    const options: AddOptions = { savepath: made.savePath };
    // Either way explicitly: the engine's own setting may add new torrents stopped.
    const stopped = form.startSeeding ? 'false' : 'true';
    Object.assign(options, { stopped, paused: stopped });
    await deps.api.addFiles([file], options);
  } catch {
    return 'failed';
  }
  return 'done';
}
