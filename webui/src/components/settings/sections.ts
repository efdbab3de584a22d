// The sections of the settings dialog, in navigation order, and the auto-clean choices.
import type { StringKey } from '../../i18n';
import type { AutoRemoveChoice } from '../../stores';

export type SectionId =
  'general' | 'interface' | 'behavior' | 'downloads' | 'speed' | 'connection' | 'bittorrent' | 'about';

export interface SettingsSection {
  id: SectionId;
  label: StringKey;
  icon: string;
  /** Shown only once the engine's preferences were read at this opening. */
  needsEngine: boolean;
}

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  { id: 'general', label: 'settings.general', icon: 'configure', needsEngine: false },
  { id: 'interface', label: 'settings.interface', icon: 'palette', needsEngine: false },
  { id: 'behavior', label: 'settings.behavior', icon: 'zap', needsEngine: false },
  { id: 'downloads', label: 'settings.downloads', icon: 'download', needsEngine: true },
  { id: 'speed', label: 'settings.speed', icon: 'zap', needsEngine: true },
  { id: 'connection', label: 'settings.connection', icon: 'globe', needsEngine: true },
  { id: 'bittorrent', label: 'settings.bittorrent', icon: 'layers', needsEngine: true },
  { id: 'about', label: 'settings.about', icon: 'circle', needsEngine: true },
];

/** The sections whose controls are engine preferences: they have Cancel and Save. */
export const ENGINE_SECTIONS: readonly SectionId[] = ['downloads', 'speed', 'connection', 'bittorrent'];

export interface AutoRemoveOption {
  id: AutoRemoveChoice;
  icon: string;
  label: StringKey;
  danger: boolean;
}

export const AUTO_REMOVE_CHOICES: readonly AutoRemoveOption[] = [
  { id: 'off', icon: 'circle', label: 'settings.autoRemove.off', danger: false },
  { id: 'list', icon: 'broom', label: 'settings.autoRemove.list', danger: false },
  { id: 'files', icon: 'trash', label: 'settings.autoRemove.files', danger: true },
];
