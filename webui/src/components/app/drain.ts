// The page's half of the pending adds: links go to the add dialog, files straight to the engine.
import { base64_to_bytes } from '../../shell';
import { PENDING_ADDS_POLL_MS } from './constants';

export interface PendingAddRecord {
  kind?: string;
  url?: string;
  name?: string;
  dataBase64?: string;
}

export interface DrainDeps {
  drain(): unknown[];
  ui: { openAddWithUrls(text: string): void };
  api: { addFiles(files: File[]): Promise<unknown> };
}

export function drain_once(deps: DrainDeps): void {
  for (const item of deps.drain() as PendingAddRecord[]) {
    if (!item || typeof item !== 'object') continue;
    if (item.kind === 'url') {
      deps.ui.openAddWithUrls(String(item.url ?? ''));
      continue;
    }
    let file: File;
    try {
      file = new File([base64_to_bytes(item.dataBase64 ?? '')], item.name || 'file.torrent', {
        type: 'application/x-bittorrent',
      });
    } catch {
      continue; // Unreadable base64: nothing to add.
    }
    void deps.api.addFiles([file]);
  }
}

/** Drains now and then every second, for the life of the page. */
export function start_drain_loop(deps: DrainDeps): void {
  drain_once(deps);
  setInterval(() => drain_once(deps), PENDING_ADDS_POLL_MS);
}
