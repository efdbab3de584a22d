// The stores, the engine client and the text lookup, as the components use them. One place to import from.
import { i18n } from '../i18n/i18n.svelte';

export { EngineApi, ApiError } from '../api';
export { torrent_store, app_prefs, toast_store, ui_store, search_store } from '../stores';
export { i18n };
export { LOCALES } from '../i18n/locales';

/** The current language's text for `key`. */
export const t = (key: string, params?: Record<string, string | number>): string => i18n.t(key, params);
