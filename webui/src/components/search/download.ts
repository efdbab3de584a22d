// Handing a search result to the engine. Result links come from plugins and are untrusted: only
// magnet links and web addresses are used, and a web address of the page's own origin is none of
// a result's business.
import type { StringKey } from '../../i18n';
import type { EngineApiType, SearchResult } from '../../api';
import type { ToastStore } from '../../stores';
import { wait_for_new_torrent, type HashSource } from '../add/add_flow';

export const RESULT_ADD_POLL_MS = 250;
export const RESULT_ADD_WAIT_MS = 6000;

export type ResultLinkKind = 'magnet' | 'web' | 'unusable';

export function result_link_kind(link: unknown, page_origin: string): ResultLinkKind {
  if (typeof link !== 'string') return 'unusable';
  if (/^magnet:/i.test(link)) return 'magnet';
  if (!/^https?:/i.test(link)) return 'unusable';
  try {
    const url = new URL(link);
    return url.origin === page_origin ? 'unusable' : 'web';
  } catch {
    return 'unusable';
  }
}

export interface DownloadDeps {
  api: Pick<EngineApiType, 'addUrls'> & Partial<Pick<EngineApiType, 'torrentHashes'>>;
  hashes: HashSource;
  toasts: Pick<ToastStore, 'show'>;
  t: (key: StringKey) => string;
  /** Opens a web page in the user's browser. */
  open_page: (url: string) => void;
  page_origin: string;
}

export async function download_result(result: SearchResult, deps: DownloadDeps): Promise<void> {
  const link = result.fileUrl;
  const sent = () => deps.toasts.show({ kind: 'success', title: deps.t('search.downloadStarted') });
  const failed = () => deps.toasts.show({ kind: 'error', title: deps.t('error.actionFailed') });
  switch (result_link_kind(link, deps.page_origin)) {
    case 'magnet':
      try {
        await deps.api.addUrls(link as string);
        sent();
      } catch {
        failed();
      }
      return;
    case 'web': {
      const url = link as string;
      // The store may not hold a torrent added just before (its sync answers late while a search
      // runs): such a torrent arriving during the wait is not this result's.
      const snapshot = new Set(deps.hashes());
      try {
        for (const hash of (await deps.api.torrentHashes?.()) ?? []) snapshot.add(hash);
      } catch {
        // The store's view is all there is.
      }
      try {
        await deps.api.addUrls(url);
      } catch {
        // The page is opened instead, below.
      }
      const hash = await wait_for_new_torrent(deps.hashes, snapshot, null, RESULT_ADD_WAIT_MS, RESULT_ADD_POLL_MS);
      if (hash !== null) {
        sent();
      } else {
        // No torrent behind the link: it is the result's web page.
        deps.open_page(url);
        deps.toasts.show({ kind: 'info', title: deps.t('search.openedPage') });
      }
      return;
    }
    case 'unusable':
      failed();
  }
}
