// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LEGACY_THEME_KEY, THEME_KEY, ThemeStore } from './theme.svelte';
import { THEME_CSS_VARS, THEMES } from './themes';

/** A controllable "(prefers-color-scheme: dark)" query. */
function fake_dark_query(initially: boolean) {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    matches: initially,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_: string, fn: (e: MediaQueryListEvent) => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: (e: MediaQueryListEvent) => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', (media: string) => {
    expect(media).toBe('(prefers-color-scheme: dark)');
    return query;
  });
  return (dark: boolean) => {
    query.matches = dark;
    for (const fn of listeners) fn({ matches: dark } as MediaQueryListEvent);
  };
}

const root_var = (name: string) => document.documentElement.style.getPropertyValue(name);

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('style');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('stored theme setting', () => {
  it.each([
    ['missing', null, 'system', null],
    ['empty', '', 'system', null],
    ['malformed', '{"mode":', 'system', null],
    ['null', 'null', 'system', null],
    ['a number', '5', 'system', null],
    ['a string', '"nord"', 'system', null],
    ['an array', '["nord"]', 'system', null],
    ['mode only', '{"mode":"nord"}', 'nord', null],
    ['wrong field types', '{"mode":7,"accent":false}', 'system', null],
    ['full', '{"mode":"dracula","accent":"#ff00ff"}', 'dracula', '#ff00ff'],
  ])('%s reads as mode %j, accent %j', (_, stored, mode, accent) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    const store = new ThemeStore();
    expect(store.mode).toBe(mode);
    expect(store.accent).toBe(accent);
    expect(() => store.apply()).not.toThrow();
  });

  it('moves the legacy value once', () => {
    const legacy = '{"mode":"gruvbox","accent":null}';
    localStorage.setItem(LEGACY_THEME_KEY, legacy);
    expect(new ThemeStore().mode).toBe('gruvbox');
    expect(localStorage.getItem(THEME_KEY)).toBe(legacy);
    expect(localStorage.getItem(LEGACY_THEME_KEY)).toBeNull();

    // Later starts read only the current key, even if the old one reappears.
    localStorage.setItem(LEGACY_THEME_KEY, '{"mode":"nord","accent":null}');
    expect(new ThemeStore().mode).toBe('gruvbox');
    expect(localStorage.getItem(LEGACY_THEME_KEY)).not.toBeNull();
  });

  it('moves a legacy value over an empty current one', () => {
    localStorage.setItem(THEME_KEY, '');
    localStorage.setItem(LEGACY_THEME_KEY, '{"mode":"nord","accent":null}');
    expect(new ThemeStore().mode).toBe('nord');
    expect(localStorage.getItem(LEGACY_THEME_KEY)).toBeNull();
  });

  it('starts with the default when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(new ThemeStore().mode).toBe('system');
  });
});

describe('theme', () => {
  it.each([
    ['system', false, 'light'],
    ['system', true, 'dark'],
    ['nord', false, 'nord'],
    ['light', true, 'light'],
    ['no-such-theme', true, 'light'],
  ])('mode %j with system dark %j is %j', (mode, dark, expected) => {
    fake_dark_query(dark);
    const store = new ThemeStore();
    store.mode = mode;
    expect(store.theme.id).toBe(expected);
  });

  it('follows the system scheme without a reload', () => {
    const set_dark = fake_dark_query(false);
    const store = new ThemeStore();
    expect(store.theme.id).toBe('light');
    set_dark(true);
    expect(store.theme.id).toBe('dark');
    set_dark(false);
    expect(store.theme.id).toBe('light');
  });
});

describe('apply', () => {
  it('writes every colour, the colour scheme and the setting', () => {
    localStorage.setItem(THEME_KEY, '{"mode":"catppuccin","accent":null}');
    const store = new ThemeStore();
    store.apply();
    const catppuccin = THEMES.find((t) => t.id === 'catppuccin')!;
    for (const [role, name] of Object.entries(THEME_CSS_VARS)) {
      expect(root_var(name), name).toBe(catppuccin.colors[role as keyof typeof THEME_CSS_VARS]);
    }
    expect(document.documentElement.style.colorScheme).toBe('dark');

    store.mode = 'solarized';
    store.apply();
    expect(root_var('--bg-base')).toBe('#fdf6e3');
    expect(document.documentElement.style.colorScheme).toBe('light');
    expect(JSON.parse(localStorage.getItem(THEME_KEY)!)).toEqual({ mode: 'solarized', accent: null });
  });

  it.each([
    ['nord', '#ff00ff', '#2e3440'],
    ['solarized', '#ff00ff', '#ffffff'],
    ['dracula', 'rgb(10, 20, 30)', '#282a36'],
  ])('%s with accent %s gets accent-fg %s', (mode, accent, accent_fg) => {
    localStorage.setItem(THEME_KEY, JSON.stringify({ mode, accent }));
    const store = new ThemeStore();
    store.apply();
    expect(root_var('--accent')).toBe(accent);
    expect(root_var('--accent-fg')).toBe(accent_fg);
    const theme = THEMES.find((t) => t.id === mode)!;
    expect(root_var('--bg-base')).toBe(theme.colors.bgBase);
    expect(JSON.parse(localStorage.getItem(THEME_KEY)!)).toEqual({ mode, accent });
  });

  it('still applies when storage refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const store = new ThemeStore();
    store.mode = 'nord';
    store.apply();
    expect(root_var('--bg-base')).toBe('#2e3440');
  });
});
