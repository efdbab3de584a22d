// The rows a context menu shows. Labels are final texts: translated keys, or engine names as they are.

export type Tone = 'ok' | 'warn' | 'info' | 'err' | 'accent';
export type SubmenuId = 'queue' | 'category' | 'tags';

export interface MenuItem {
  type: 'item';
  id: string;
  label: string;
  icon?: string;
  tone?: Tone;
  /** The whole row in the error colour. */
  danger?: boolean;
  title?: string;
  /** Present for rows with a check column: the mark shown there, or '' for none. */
  check?: '✓' | '●' | '';
  /** A check-box row (the column menu): announced with its checked state. */
  checkbox?: boolean;
  /** The menu stays open after the action. */
  keepOpen?: boolean;
  run: () => unknown;
}

export interface MenuSubmenu {
  type: 'submenu';
  id: SubmenuId;
  label: string;
  icon: string;
  items: MenuItem[];
}

export type MenuEntry = MenuItem | MenuSubmenu | { type: 'separator' } | { type: 'heading'; label: string };

export const SEPARATOR = { type: 'separator' } as const;
