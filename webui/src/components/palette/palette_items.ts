// The command palette's items, its filter and its highlight moves.
import type { StringKey } from '../../i18n';
import type { Torrent } from '../../api';
import type { View } from '../../stores';
import { ACTIONS, run_action } from '../actions/actions';

export interface PaletteItem {
  id: string;
  label: string;
  hint?: string;
  icon: string;
  run: () => unknown;
}

export const PALETTE_EMPTY_QUERY_ITEMS = 10;
export const PALETTE_MAX_ITEMS = 40;

export interface PaletteContext {
  t: (key: StringKey) => string;
  ui: { showAdd: boolean; showSettings: boolean; showStats: boolean; showCreator: boolean; view: View };
  api: {
    start(hashes: string[]): Promise<unknown>;
    stop(hashes: string[]): Promise<unknown>;
    toggleAltSpeedLimits(): Promise<unknown>;
  };
  themes: readonly { id: string; name: string }[];
  theme: { mode: string };
  torrents: {
    torrents: Record<string, Torrent>;
    selection: ReadonlySet<string>;
    detailHash: string | null;
    toggleSelect(hash: string, additive?: boolean): void;
  };
}

/** An item of the action table; with hashes, its label counts them. */
function action(
  id: string,
  of: 'start' | 'stop' | 'startAll' | 'stopAll',
  ctx: PaletteContext,
  hashes?: string[],
): PaletteItem {
  const { label, icon } = ACTIONS[of];
  const text = ctx.t(label);
  return { id, label: hashes ? `${text} (${hashes.length})` : text, icon, run: () => run_action(of, ctx, hashes) };
}

export function build_palette_items(ctx: PaletteContext): PaletteItem[] {
  const { t, ui, api, torrents } = ctx;
  const items: PaletteItem[] = [
    { id: 'add', label: t('toolbar.add'), icon: 'plus', run: () => (ui.showAdd = true) },
    { id: 'settings', label: t('settings.title'), icon: 'configure', run: () => (ui.showSettings = true) },
    { id: 'stats', label: t('stats.title'), icon: 'chart', run: () => (ui.showStats = true) },
    { id: 'creator', label: t('creator.title'), icon: 'hammer', run: () => (ui.showCreator = true) },
    { id: 'view-torrents', label: t('view.torrents'), icon: 'download', run: () => (ui.view = 'torrents') },
    { id: 'view-rss', label: t('view.rss'), icon: 'rss', run: () => (ui.view = 'rss') },
    { id: 'view-search', label: t('view.search'), icon: 'search', run: () => (ui.view = 'search') },
    action('start-all', 'startAll', ctx),
    action('stop-all', 'stopAll', ctx),
    { id: 'alt-speed', label: t('statusbar.altSpeed'), icon: 'clock', run: () => api.toggleAltSpeedLimits() },
  ];
  const selected = [...torrents.selection];
  if (selected.length > 0) {
    items.push(action('sel-start', 'start', ctx, selected), action('sel-stop', 'stop', ctx, selected));
  }
  for (const theme of ctx.themes) {
    items.push({
      id: `theme-${theme.id}`,
      label: `${t('theme.title')}: ${theme.name}`,
      hint: 'theme',
      icon: 'palette',
      run: () => (ctx.theme.mode = theme.id),
    });
  }
  for (const [hash, torrent] of Object.entries(torrents.torrents)) {
    items.push({
      id: `jump-${hash}`,
      label: String(torrent.name ?? ''),
      hint: 'torrent',
      icon: 'download',
      run: () => {
        ui.view = 'torrents';
        torrents.toggleSelect(hash);
        torrents.detailHash = hash;
      },
    });
  }
  return items;
}

/** The items shown for a query: the first ten for none, else up to 40 whose label contains it. */
export function filter_items(items: readonly PaletteItem[], query: string): PaletteItem[] {
  const q = query.trim().toLowerCase();
  if (!q) return items.slice(0, PALETTE_EMPTY_QUERY_ITEMS);
  const shown: PaletteItem[] = [];
  for (const item of items) {
    if (!item.label.toLowerCase().includes(q)) continue;
    shown.push(item);
    if (shown.length === PALETTE_MAX_ITEMS) break;
  }
  return shown;
}

/** The highlight after an arrow key, kept on the shown rows. */
export function move_highlight(highlight: number, key: 'ArrowDown' | 'ArrowUp', count: number): number {
  const next = key === 'ArrowDown' ? highlight + 1 : highlight - 1;
  return Math.max(0, Math.min(next, count - 1));
}
