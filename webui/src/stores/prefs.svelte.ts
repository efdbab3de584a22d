// The page's own preferences, stored together under one local-storage key.
import { host } from '../shell';
import { is_plain_object, read_json, write_json } from './storage';

export const PREFS_KEY = 'kivo.prefs';

export type PowerChoice = 'none' | 'quit' | 'sleep' | 'shutdown';
export type AutoRemoveChoice = 'off' | 'list' | 'files';

export interface Prefs {
  notifyComplete: boolean;
  clipboardWatch: boolean;
  confirmDelete: boolean;
  closeToTray: boolean;
  compact: boolean;
  onAllComplete: PowerChoice;
  completeSound: boolean;
  uploadWarnAck: boolean;
  autoRemoveOnComplete: AutoRemoveChoice;
  startMinimized: boolean;
  dropShowOptions: boolean;
  askOnClose: boolean;
  magnetSelectFiles: boolean;
}

/** Defaults, in the order the fields are stored. */
export const PREFS_DEFAULTS: Readonly<Prefs> = Object.freeze({
  notifyComplete: true,
  clipboardWatch: true,
  confirmDelete: true,
  closeToTray: true,
  compact: false,
  onAllComplete: 'none',
  completeSound: false,
  uploadWarnAck: false,
  autoRemoveOnComplete: 'off',
  startMinimized: false,
  dropShowOptions: false,
  askOnClose: true,
  magnetSelectFiles: false,
});

const CHOICES: Partial<Record<keyof Prefs, readonly string[]>> = {
  onAllComplete: ['none', 'quit', 'sleep', 'shutdown'],
  autoRemoveOnComplete: ['off', 'list', 'files'],
};

const FIELDS = Object.keys(PREFS_DEFAULTS) as (keyof Prefs)[];

/** The stored preferences over the defaults; a value of the wrong kind keeps its default. */
export function load_prefs(): Prefs {
  const prefs: Prefs = { ...PREFS_DEFAULTS };
  const stored = read_json(PREFS_KEY);
  if (!is_plain_object(stored)) return prefs;
  for (const field of FIELDS) {
    const value = stored[field];
    if (typeof value !== typeof PREFS_DEFAULTS[field]) continue;
    const allowed = CHOICES[field];
    if (allowed && !allowed.includes(value as string)) continue;
    (prefs as unknown as Record<string, unknown>)[field] = value;
  }
  return prefs;
}

export class AppPrefs implements Prefs {
  notifyComplete = $state(PREFS_DEFAULTS.notifyComplete);
  clipboardWatch = $state(PREFS_DEFAULTS.clipboardWatch);
  confirmDelete = $state(PREFS_DEFAULTS.confirmDelete);
  closeToTray = $state(PREFS_DEFAULTS.closeToTray);
  compact = $state(PREFS_DEFAULTS.compact);
  onAllComplete = $state<PowerChoice>(PREFS_DEFAULTS.onAllComplete);
  completeSound = $state(PREFS_DEFAULTS.completeSound);
  uploadWarnAck = $state(PREFS_DEFAULTS.uploadWarnAck);
  autoRemoveOnComplete = $state<AutoRemoveChoice>(PREFS_DEFAULTS.autoRemoveOnComplete);
  startMinimized = $state(PREFS_DEFAULTS.startMinimized);
  dropShowOptions = $state(PREFS_DEFAULTS.dropShowOptions);
  askOnClose = $state(PREFS_DEFAULTS.askOnClose);
  magnetSelectFiles = $state(PREFS_DEFAULTS.magnetSelectFiles);

  constructor() {
    Object.assign(this, load_prefs());
  }

  /** The thirteen fields as a plain object, in storage order. */
  snapshot(): Prefs {
    return Object.fromEntries(FIELDS.map((f) => [f, this[f]])) as unknown as Prefs;
  }

  save(): void {
    write_json(PREFS_KEY, this.snapshot());
    this.applyRuntime();
  }

  /** Applies what takes effect outside the page's components: compact mode and the shell's tray flag. */
  applyRuntime(): void {
    document.documentElement.classList.toggle('compact', this.compact);
    host.send_close_to_tray(this.closeToTray);
  }
}

export const app_prefs = new AppPrefs();
