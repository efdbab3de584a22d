// What happens when a torrent finishes downloading.
import { UNDO_DELAY_MS } from '../../stores';
import type { ToastSink, Translate } from './types';

export interface CompletionDeps {
  prefs: { completeSound: boolean; autoRemoveOnComplete: string; notifyComplete: boolean };
  torrents: { deleteWithUndo(hashes: string[], deleteFiles: boolean, delay?: number): () => void };
  toasts: ToastSink;
  t: Translate;
  chime(): void;
  notify(title: string, body: string): Promise<void>;
}

export function handle_torrent_complete(torrent: { hash: string; name?: string }, deps: CompletionDeps): void {
  const { prefs, t } = deps;
  const name = torrent.name ?? '';
  if (prefs.completeSound) deps.chime();
  if (prefs.autoRemoveOnComplete !== 'off') {
    const undo = deps.torrents.deleteWithUndo([torrent.hash], prefs.autoRemoveOnComplete === 'files', UNDO_DELAY_MS);
    if (prefs.notifyComplete) {
      void deps.notify(t('toast.completeTitle'), name);
      deps.toasts.show(
        {
          kind: 'success',
          title: t('toast.completeCleared'),
          body: name,
          action: { label: t('delete.undo'), run: undo },
        },
        UNDO_DELAY_MS,
      );
    }
    return;
  }
  if (prefs.notifyComplete) {
    void deps.notify(t('toast.completeTitle'), name);
    deps.toasts.show({ kind: 'success', title: t('toast.completeTitle'), body: name });
  }
}
