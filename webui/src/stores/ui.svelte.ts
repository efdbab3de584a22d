// Which view, dialog, menu and panel is open, and what each open dialog was asked to work on.
import { LayerOrder, layer_z, type LayerId } from './layers';
import { read_json, read_text, write_json, write_text } from './storage';

export const SIDEBAR_KEY = 'kivo.sidebar';
export const SIDEBAR_WIDTH_KEY = 'kivo.sidebarWidth';
export const DETAIL_PANEL_KEY = 'kivo.detailPanel';

export const SIDEBAR_WIDTH_DEFAULT = 208;
export const SIDEBAR_WIDTH_MIN = 150;
export const SIDEBAR_WIDTH_MAX = 420;

export type View = 'torrents' | 'rss' | 'search';

export type ContextMenuTarget =
  | { kind: 'torrent'; hashes: string[] }
  | { kind: 'category'; name: string }
  | { kind: 'tag'; name: string }
  | { kind: 'header' }
  | { kind: 'table-bg' }
  | { kind: 'sidebar-bg' };

export interface ContextMenuRequest {
  x: number;
  y: number;
  target: ContextMenuTarget;
}

export type CategoryDialogRequest = { mode: 'create' } | { mode: 'edit'; name: string; savePath: string };

const clamp_width = (w: number) => Math.min(SIDEBAR_WIDTH_MAX, Math.max(SIDEBAR_WIDTH_MIN, Math.round(w)));

/** A stored JSON value, or true when it is missing or does not parse. */
function stored_flag(key: string): boolean {
  const v = read_json(key);
  return v === undefined ? true : (v as boolean);
}

function stored_width(): number {
  const n = Number(read_text(SIDEBAR_WIDTH_KEY) ?? undefined);
  return !n ? SIDEBAR_WIDTH_DEFAULT : clamp_width(n);
}

export class UiStore {
  view = $state<View>('torrents');
  showSidebar = $state(stored_flag(SIDEBAR_KEY));
  sidebarWidth = $state(stored_width());
  showDetailPanel = $state(stored_flag(DETAIL_PANEL_KEY));
  contextMenu = $state<ContextMenuRequest | null>(null);
  deleteRequest = $state<string[] | null>(null);
  showAdd = $state(false);
  prefillUrls = $state('');
  /** The ids of the shell's pending adds among the links of `prefillUrls`. */
  prefillLinkIds = $state<string[]>([]);
  prefillFiles = $state<File[]>([]);
  magnetSelectQueue = $state<string[]>([]);
  magnetKeepStopped = $state<string[]>([]);
  categoryDialog = $state<CategoryDialogRequest | null>(null);
  showTagDialog = $state(false);
  speedLimitRequest = $state<string[] | null>(null);
  renameRequest = $state<{ hash: string; name: string } | null>(null);
  moveRequest = $state<{ hashes: string[]; path: string } | null>(null);
  /** The detail panel's tracker editor, for the torrent the panel shows. */
  showTrackerEditor = $state(false);
  showSettings = $state(false);
  showStats = $state(false);
  showCreator = $state(false);
  showPalette = $state(false);
  showCloseDialog = $state(false);

  #layers = new LayerOrder();
  /** The open dialogs, menus and palette, from bottom to top (stores/layers.ts). */
  openLayers = $derived(this.#layers.stack(this));
  /** The layer that takes Escape and Tab, or null when nothing lies above the page. */
  topLayer = $derived<LayerId | null>(this.openLayers.at(-1) ?? null);
  anyLayerOpen = $derived(this.openLayers.length > 0);

  layerZ(id: LayerId): number {
    return layer_z(this.openLayers, id);
  }

  toggleSidebar(): void {
    this.showSidebar = !this.showSidebar;
    write_json(SIDEBAR_KEY, this.showSidebar);
  }

  toggleDetailPanel(): void {
    this.showDetailPanel = !this.showDetailPanel;
    write_json(DETAIL_PANEL_KEY, this.showDetailPanel);
  }

  setSidebarWidth(width: number): void {
    this.sidebarWidth = Number.isFinite(width) ? clamp_width(width) : SIDEBAR_WIDTH_DEFAULT;
    write_text(SIDEBAR_WIDTH_KEY, String(this.sidebarWidth));
  }

  /** `id`: the shell's pending add that brought the link. */
  openAddWithUrls(text: string, id?: string): void {
    // Links the dialog has not taken yet stay, so several handed over at once all reach it.
    this.prefillUrls = this.prefillUrls ? `${this.prefillUrls}\n${text}` : text;
    if (id) this.prefillLinkIds = [...this.prefillLinkIds, id];
    this.showAdd = true;
  }

  openAddWithFiles(files: File[]): void {
    this.prefillFiles = files;
    this.showAdd = true;
  }

  /** Opens the delete dialog for the hashes, or deletes at once without confirmation. */
  requestDelete(hashes: string[], confirm: boolean, run: (hashes: string[]) => void): void {
    if (hashes.length === 0) return;
    if (confirm) this.deleteRequest = hashes;
    else run(hashes);
  }
}

export const ui_store = new UiStore();
