import { CLIPBOARD_OFFER_PREVIEW_CHARS, CLIPBOARD_OFFER_TOAST_MS } from './constants';
import type { ToastSink, Translate } from './types';

export interface ClipboardOfferDeps {
  prefs: { clipboardWatch: boolean };
  torrents: { authed: boolean | null };
  ui: { openAddWithUrls(text: string): void };
  toasts: ToastSink;
  t: Translate;
  read_clipboard(): Promise<string>;
}

/** Offers a magnet link found in the clipboard, once per distinct text. */
export function make_clipboard_offer(deps: ClipboardOfferDeps): () => Promise<void> {
  let last_offered_magnet = '';
  return async () => {
    if (!deps.prefs.clipboardWatch || deps.torrents.authed !== true) return;
    const text = (await deps.read_clipboard()).trim();
    if (!text.startsWith('magnet:') || text === last_offered_magnet) return;
    last_offered_magnet = text;
    deps.toasts.show(
      {
        kind: 'info',
        title: deps.t('toast.clipboardMagnet'),
        body: `${text.slice(0, CLIPBOARD_OFFER_PREVIEW_CHARS)}…`,
        action: { label: deps.t('toast.addIt'), run: () => deps.ui.openAddWithUrls(text) },
      },
      CLIPBOARD_OFFER_TOAST_MS,
    );
  };
}
