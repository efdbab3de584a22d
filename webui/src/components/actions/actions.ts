// What the torrent actions that several places offer do, written once: the context menus, the
// command palette, the toolbar, the keyboard shortcuts and the tray's commands all run them from
// here. Each action asks only for the part of the page it touches.
import type { StringKey } from '../../i18n';
import { STOPPED_STATES } from '../../stores/torrent_states';
import type { Tone } from '../menu/entries';

type Hashes = string[];

interface Api {
  start(hashes: Hashes): Promise<unknown>;
  stop(hashes: Hashes): Promise<unknown>;
}

interface Removal {
  ui: { requestDelete(hashes: Hashes, confirm: boolean, run: (hashes: Hashes) => void): void };
  prefs: { readonly confirmDelete: boolean };
  remove_with_undo(hashes: Hashes, deleteFiles: boolean): void;
}

interface Action<C> {
  /** The text key and icon of the places that show the action by the same words. */
  label?: StringKey;
  icon?: string;
  tone?: Tone;
  danger?: boolean;
  run(ctx: C, hashes: Hashes): unknown;
}

const action = <C>(a: Action<C>) => a;
/** An action that places show by the table's text and icon. */
const shown = <C>(a: Action<C> & { label: StringKey; icon: string }) => a;

export const ACTIONS = {
  start: shown<{ api: Api }>({
    label: 'menu.start',
    icon: 'play',
    tone: 'ok',
    run: (c, hashes) => c.api.start(hashes),
  }),
  stop: shown<{ api: Api }>({
    label: 'menu.stop',
    icon: 'pause',
    tone: 'warn',
    run: (c, hashes) => c.api.stop(hashes),
  }),
  /** Starts the selection when any of it is stopped, else stops it. */
  startOrStop: action<{ api: Api; torrents: { torrents: Record<string, { state?: string }> } }>({
    run: (c, hashes) => {
      const anyStopped = hashes.some((h) => STOPPED_STATES.has(c.torrents.torrents[h]?.state ?? ''));
      return anyStopped ? c.api.start(hashes) : c.api.stop(hashes);
    },
  }),
  startAll: shown<{ api: Api }>({ label: 'menu.startAll', icon: 'play', tone: 'ok', run: (c) => c.api.start(['all']) }),
  stopAll: shown<{ api: Api }>({ label: 'menu.stopAll', icon: 'pause', tone: 'warn', run: (c) => c.api.stop(['all']) }),
  /** Asks first when the user wants to be asked; the files stay. */
  delete: shown<Removal>({
    label: 'menu.delete',
    icon: 'trash',
    danger: true,
    run: (c, hashes) => c.ui.requestDelete(hashes, c.prefs.confirmDelete, (h) => c.remove_with_undo(h, false)),
  }),
  /** The delete dialog, whatever the preference: a key is pressed by mistake more easily. */
  askDelete: action<{ ui: { deleteRequest: Hashes | null } }>({
    run: (c, hashes) => (c.ui.deleteRequest = hashes),
  }),
  clearCompleted: shown<{ clear_completed(): void }>({
    label: 'menu.clearCompleted',
    icon: 'check',
    run: (c) => c.clear_completed(),
  }),
  /** Quits once the deletes still in their undo window were sent. */
  quit: action<{ quit(): void }>({ run: (c) => c.quit() }),
};

export type ActionId = keyof typeof ACTIONS;
type ContextOf<K extends ActionId> = Parameters<(typeof ACTIONS)[K]['run']>[0];

export function run_action<K extends ActionId>(id: K, ctx: ContextOf<K>, hashes: Hashes = []): unknown {
  return (ACTIONS[id].run as (c: ContextOf<K>, h: Hashes) => unknown)(ctx, hashes);
}

/** The tray's commands, by the word the shell sends. */
export const TRAY_ACTIONS: ReadonlyMap<unknown, ActionId> = new Map<unknown, ActionId>([
  ['start-all', 'startAll'],
  ['stop-all', 'stopAll'],
  ['quit', 'quit'],
]);
