// Page-wide keyboard shortcuts.

const STOPPED = new Set(['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP']);

export interface ShortcutContext {
  torrents: {
    authed: boolean | null;
    selection: Set<string>;
    torrentList: { hash: string }[];
    torrents: Record<string, { state?: string }>;
    selectRange(hashes: string[]): void;
  };
  ui: { showPalette: boolean; view: string; deleteRequest: string[] | null };
  api: { start(hashes: string[]): Promise<unknown>; stop(hashes: string[]): Promise<unknown> };
}

export interface ShortcutRule {
  name: string;
  /** Ctrl or Cmd must be held (and is then the only modifier looked at). */
  mod: boolean;
  keys: string[];
  needsSelection: boolean;
  run(ctx: ShortcutContext, selected: string[]): void;
}

/** Checked in order; the first match applies. Ctrl/Cmd+K is handled before these. */
export const SHORTCUTS: readonly ShortcutRule[] = [
  {
    name: 'selectAll',
    mod: true,
    keys: ['a'],
    needsSelection: false,
    run: (ctx) => ctx.torrents.selectRange(ctx.torrents.torrentList.map((t) => t.hash)),
  },
  { name: 'search', mod: true, keys: ['f'], needsSelection: false, run: (ctx) => (ctx.ui.view = 'search') },
  {
    name: 'startStop',
    mod: false,
    keys: [' '],
    needsSelection: true,
    run: (ctx, selected) => {
      const anyStopped = selected.some((h) => STOPPED.has(ctx.torrents.torrents[h]?.state ?? ''));
      // Not awaited: a failure reaches the page-wide rejection toast.
      void (anyStopped ? ctx.api.start(selected) : ctx.api.stop(selected));
    },
  },
  {
    name: 'delete',
    mod: false,
    keys: ['delete', 'backspace'],
    needsSelection: true,
    run: (ctx, selected) => (ctx.ui.deleteRequest = selected),
  },
];

export function is_text_field(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

export function handle_shortcut_keys(e: KeyboardEvent, ctx: ShortcutContext): void {
  const key = e.key.toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (mod && key === 'k') {
    e.preventDefault();
    ctx.ui.showPalette = !ctx.ui.showPalette;
    return;
  }
  if (is_text_field(e.target) || ctx.torrents.authed !== true) return;
  const selected = [...ctx.torrents.selection];
  for (const rule of SHORTCUTS) {
    if (rule.mod !== mod || !rule.keys.includes(key)) continue;
    if (rule.needsSelection && selected.length === 0) continue;
    e.preventDefault();
    rule.run(ctx, selected);
    return;
  }
}
