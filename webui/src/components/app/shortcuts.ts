// Page-wide keyboard shortcuts.
import { run_action } from '../actions/actions';

export interface ShortcutContext {
  torrents: {
    authed: boolean | null;
    selection: Set<string>;
    torrentList: { hash: string }[];
    torrents: Record<string, { state?: string }>;
    selectRange(hashes: string[]): void;
  };
  ui: { showPalette: boolean; view: string; deleteRequest: string[] | null; readonly anyLayerOpen: boolean };
  api: { start(hashes: string[]): Promise<unknown>; stop(hashes: string[]): Promise<unknown> };
}

export interface ShortcutRule {
  name: string;
  /** Ctrl or Cmd must be held (and is then the only modifier looked at). */
  mod: boolean;
  keys: string[];
  needsSelection: boolean;
  /** Acts on the list: not while focus is on a control, whose own keys these are. */
  list: boolean;
  run(ctx: ShortcutContext, selected: string[]): void;
}

/** Checked in order; the first match applies. Ctrl/Cmd+K is handled before these. */
export const SHORTCUTS: readonly ShortcutRule[] = [
  {
    name: 'selectAll',
    mod: true,
    keys: ['a'],
    needsSelection: false,
    list: true,
    run: (ctx) => ctx.torrents.selectRange(ctx.torrents.torrentList.map((t) => t.hash)),
  },
  {
    name: 'search',
    mod: true,
    keys: ['f'],
    needsSelection: false,
    list: false,
    run: (ctx) => (ctx.ui.view = 'search'),
  },
  {
    name: 'startStop',
    mod: false,
    keys: [' '],
    needsSelection: true,
    list: true,
    // Not awaited: a failure reaches the page-wide rejection toast.
    run: (ctx, selected) => void run_action('startOrStop', ctx, selected),
  },
  {
    name: 'delete',
    mod: false,
    keys: ['delete', 'backspace'],
    needsSelection: true,
    list: true,
    run: (ctx, selected) => void run_action('askDelete', ctx, selected),
  },
];

export function is_text_field(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

const CONTROLS =
  'button, a[href], input, select, textarea, summary, [contenteditable]:not([contenteditable="false"]), ' +
  '[role=button], [role=checkbox], [role=switch], [role=menuitem], [role=option], [role=tab], [role=slider]';

/** Focus is on a control (or inside one) that has keys of its own: Space presses a button. */
export function is_control(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(CONTROLS) !== null;
}

export function handle_shortcut_keys(e: KeyboardEvent, ctx: ShortcutContext): void {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (mod && key === 'k') {
    e.preventDefault();
    ctx.ui.showPalette = !ctx.ui.showPalette;
    return;
  }
  // Dialogs, menus and the palette take the keys while they are open.
  if (is_text_field(e.target) || ctx.torrents.authed !== true || ctx.ui.anyLayerOpen) return;
  const on_control = is_control(e.target);
  const selected = [...ctx.torrents.selection];
  for (const rule of SHORTCUTS) {
    if (rule.mod !== mod || !rule.keys.includes(key)) continue;
    if (rule.list && on_control) return;
    if (rule.needsSelection && selected.length === 0) continue;
    e.preventDefault();
    rule.run(ctx, selected);
    return;
  }
}
