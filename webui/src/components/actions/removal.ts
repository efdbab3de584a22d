// The one way the toolbar, the menus and the delete dialog remove torrents.
import { UNDO_DELAY_MS, toast_store, torrent_store } from '../../stores';
import { t } from '../../i18n';

export function remove_with_undo(hashes: string[], deleteFiles: boolean): void {
  const undo = torrent_store.deleteWithUndo(hashes, deleteFiles);
  toast_store.show(
    { kind: 'info', title: t('delete.done', { count: hashes.length }), action: { label: t('delete.undo'), run: undo } },
    UNDO_DELAY_MS,
  );
}

/** Hashes of the completed torrents among those on screen, in list order. */
export function completed_hashes(list: readonly { hash: string; progress?: number }[]): string[] {
  return list.filter((t) => (t.progress ?? 0) >= 1).map((t) => t.hash);
}

/** Removes the completed torrents on screen from the list; their files stay. */
export function clear_completed(): void {
  const hashes = completed_hashes(torrent_store.torrentList);
  if (hashes.length > 0) remove_with_undo(hashes, false);
}
