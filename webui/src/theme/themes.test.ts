/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { THEME_CSS_VARS, THEMES } from './themes';

const stylesheet = readFileSync(join(import.meta.dirname, '../app.css'), 'utf8');
const ROLES = Object.keys(THEME_CSS_VARS).sort();

describe('THEMES', () => {
  it('lists the eight themes in order', () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      'light',
      'dark',
      'nord',
      'dracula',
      'catppuccin',
      'rosepine',
      'gruvbox',
      'solarized',
    ]);
    expect(THEMES.filter((t) => !t.dark).map((t) => t.id)).toEqual(['light', 'solarized']);
  });

  it('gives every theme all fourteen colours', () => {
    expect(ROLES).toHaveLength(14);
    for (const theme of THEMES) {
      expect(Object.keys(theme.colors).sort(), theme.id).toEqual(ROLES);
      for (const colour of Object.values(theme.colors)) expect(colour).toMatch(/^#[0-9a-f]{6}$/);
    }
  });

  it('starts the page with the dark colours', () => {
    const dark = THEMES.find((t) => t.id === 'dark')!;
    const root = stylesheet.match(/:root\s*{([^}]*)}/)![1];
    for (const [role, name] of Object.entries(THEME_CSS_VARS)) {
      expect(root, name).toContain(`${name}: ${dark.colors[role as keyof typeof dark.colors]};`);
    }
  });

  it('binds a utility colour to each role variable', () => {
    const theme = stylesheet.match(/@theme\s*{([\s\S]*?)\n}/)![1];
    for (const name of Object.values(THEME_CSS_VARS)) {
      expect(theme, name).toContain(`: var(${name});`);
    }
  });
});
