// Creating a torrent: by the engine where it can, else by the shell, which keeps the .torrent and
// hands it back for the page to add, seeding from where the data lies.
import type { StringKey } from '../../i18n';
import { ApiError, type AddOptions } from '../../api';
import { base64_to_bytes, type CreatedTorrent, type ShellTorrentRequest } from '../../shell';
import type { ToastStore } from '../../stores';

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

/**
 * How a creation ended. `file` is where the shell keeps the .torrent (absent when the engine made
 * it); `seeding` says whether the torrent was added to seed.
 */
export type CreateOutcome =
  { kind: 'done'; file?: string; seeding: boolean } | { kind: 'failed' } | { kind: 'unavailable' };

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
    return { kind: 'done', seeding: form.startSeeding };
  } catch (e) {
    if (!lacks_creator(e)) return { kind: 'failed' };
  }
  const made = await deps.createViaShell({
    sourcePath: request.sourcePath,
    trackers: request.trackers,
    private: form.private,
  });
  if (made === null) return { kind: 'unavailable' };
  if ('error' in made) return { kind: 'failed' };
  if (!form.startSeeding) return { kind: 'done', file: made.torrentPath, seeding: false };
  try {
    const file = new File([base64_to_bytes(made.dataBase64)], `${made.name}.torrent`, {
      type: 'application/x-bittorrent',
    });
    // Seeds from where the data lies: the engine's automatic management would choose another folder
    // and download there, and its own setting may add new torrents stopped.
    await deps.api.addFiles([file], { savepath: made.savePath, autoTMM: 'false', stopped: 'false', paused: 'false' });
  } catch {
    return { kind: 'failed' };
  }
  return { kind: 'done', file: made.torrentPath, seeding: true };
}

export interface ReportDeps {
  toasts: Pick<ToastStore, 'show'>;
  t: (key: StringKey) => string;
  /** Shows the file in the file manager. */
  reveal(path: string): void;
}

/**
 * Tells the user how a creation ended. The error text for a dialog still open; else nothing, as the
 * creation goes on after the dialog closed: its failure becomes a toast.
 */
export function report_creation(outcome: CreateOutcome, dialog_open: boolean, deps: ReportDeps): string {
  const { toasts, t } = deps;
  if (outcome.kind === 'done') {
    const file = outcome.file;
    if (file) {
      toasts.show({
        kind: 'success',
        title: outcome.seeding ? t('creator.seeding') : t('creator.saved'),
        body: file,
        action: { label: t('file.openFolder'), run: () => deps.reveal(file) },
      });
    }
    return '';
  }
  const error = outcome.kind === 'unavailable' ? t('creator.unavailable') : t('creator.error');
  if (dialog_open) return error;
  toasts.show({ kind: 'error', title: error });
  return '';
}
