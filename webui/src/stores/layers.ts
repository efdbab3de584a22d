// Everything that can lie above the page, and the request or flag of `UiStore` that opens each.
// Levels from low to high: dialogs and the context menu, the command palette, the close dialog.
// Within a level the one opened last lies on top. Toasts float above all and take no keys.
//
// To add a dialog: give `UiStore` its request field or flag, add a row below (level 'dialog'),
// and build the component on `<Dialog layer="<row id>" …>` (components/common/Dialog.svelte).

export type LayerLevel = 'dialog' | 'palette' | 'close';

/** The fields of `UiStore` that open a layer. */
export interface LayerRequests {
  contextMenu: unknown;
  deleteRequest: unknown;
  categoryDialog: unknown;
  showTagDialog: boolean;
  speedLimitRequest: unknown;
  renameRequest: unknown;
  moveRequest: unknown;
  showTrackerEditor: boolean;
  showSettings: boolean;
  showStats: boolean;
  showCreator: boolean;
  showAdd: boolean;
  magnetSelectQueue: readonly string[];
  showPalette: boolean;
  showCloseDialog: boolean;
}

interface Layer {
  level: LayerLevel;
  open(ui: LayerRequests): boolean;
}

export const LAYERS = {
  contextMenu: { level: 'dialog', open: (ui) => ui.contextMenu != null },
  delete: { level: 'dialog', open: (ui) => ui.deleteRequest != null },
  category: { level: 'dialog', open: (ui) => ui.categoryDialog != null },
  tag: { level: 'dialog', open: (ui) => ui.showTagDialog },
  speedLimit: { level: 'dialog', open: (ui) => ui.speedLimitRequest != null },
  rename: { level: 'dialog', open: (ui) => ui.renameRequest != null },
  move: { level: 'dialog', open: (ui) => ui.moveRequest != null },
  trackerEditor: { level: 'dialog', open: (ui) => ui.showTrackerEditor },
  settings: { level: 'dialog', open: (ui) => ui.showSettings },
  stats: { level: 'dialog', open: (ui) => ui.showStats },
  creator: { level: 'dialog', open: (ui) => ui.showCreator },
  add: { level: 'dialog', open: (ui) => ui.showAdd },
  magnetFiles: { level: 'dialog', open: (ui) => ui.magnetSelectQueue.length > 0 },
  palette: { level: 'palette', open: (ui) => ui.showPalette },
  close: { level: 'close', open: (ui) => ui.showCloseDialog },
} as const satisfies Record<string, Layer>;

export type LayerId = keyof typeof LAYERS;

const LEVELS: readonly LayerLevel[] = ['dialog', 'palette', 'close'];
const LEVEL_Z = { dialog: 50, palette: 60, close: 70 } as const;

/** The open layers from bottom to top; remembers across calls when each was first seen open. */
export class LayerOrder {
  #since = new Map<LayerId, number>();
  #count = 0;

  stack(ui: LayerRequests): LayerId[] {
    const open = (Object.keys(LAYERS) as LayerId[]).filter((id) => LAYERS[id].open(ui));
    for (const id of [...this.#since.keys()]) if (!open.includes(id)) this.#since.delete(id);
    for (const id of open) if (!this.#since.has(id)) this.#since.set(id, ++this.#count);
    const rank = (id: LayerId) => LEVELS.indexOf(LAYERS[id].level);
    return open.sort((a, b) => rank(a) - rank(b) || this.#since.get(a)! - this.#since.get(b)!);
  }
}

/** The CSS stacking index of an open layer: its level's base plus its place within the level. */
export function layer_z(stack: readonly LayerId[], id: LayerId): number {
  const level = LAYERS[id].level;
  const below = stack.slice(0, Math.max(0, stack.indexOf(id))).filter((other) => LAYERS[other].level === level).length;
  return LEVEL_Z[level] + Math.min(below, 9);
}
