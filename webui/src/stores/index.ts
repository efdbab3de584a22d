export { AppPrefs, app_prefs, PREFS_DEFAULTS, PREFS_KEY } from './prefs.svelte';
export type { AutoRemoveChoice, PowerChoice, Prefs } from './prefs.svelte';
export { ToastStore, toast_store, TOAST_DURATION_MS } from './toasts.svelte';
export type { Toast, ToastKind } from './toasts.svelte';
export { UiStore, ui_store } from './ui.svelte';
export type { CategoryDialogRequest, ContextMenuRequest, ContextMenuTarget, View } from './ui.svelte';
export { LAYERS } from './layers';
export type { LayerId, LayerLevel } from './layers';
export { TorrentStore, torrent_store, SYNC_INTERVAL_MS, UNDO_DELAY_MS } from './torrents.svelte';
export type { SpeedSample } from './torrents.svelte';
export type { RecordChanges } from './torrent_list';
export {
  DOWNLOADING_STATES,
  SEEDING_STATES,
  STOPPED_STATES,
  ERROR_STATES,
  STATUS_FILTERS,
  state_rank,
  matches_status_filter,
} from './torrent_states';
export type { StatusFilter } from './torrent_states';
export { split_tags } from './tags';
export { SearchStore, search_store, SEARCH_POLL_MS } from './search.svelte';
export type { SearchApi } from './search.svelte';
export { search_rows, site_host } from './search_rows';
export type { SearchSortKey, SortDir } from './search_rows';
