import { THEMES, THEME_CSS_VARS, type Theme, type ThemeColors, type ThemeRole } from './themes';

export const THEME_KEY = 'kivo.theme';
export const LEGACY_THEME_KEY = 'lumaweb.theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export interface ThemeSetting {
  /** "system" or a theme id. */
  mode: string;
  /** A CSS colour that replaces the theme's accent, or null. */
  accent: string | null;
}

export const DEFAULT_THEME_SETTING: Readonly<ThemeSetting> = { mode: 'system', accent: null };

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored value, moving a value left under the legacy key to the current one. */
function read_stored_value(): string | null {
  const store = storage();
  if (!store) return null;
  try {
    const value = store.getItem(THEME_KEY);
    if (value) return value;
    const legacy = store.getItem(LEGACY_THEME_KEY);
    if (!legacy) return null;
    store.setItem(THEME_KEY, legacy);
    store.removeItem(LEGACY_THEME_KEY);
    return legacy;
  } catch {
    return null;
  }
}

/** Any value that parses to something other than an object reads as the default. */
export function parse_theme_setting(value: string | null): ThemeSetting {
  if (!value) return { ...DEFAULT_THEME_SETTING };
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    return { ...DEFAULT_THEME_SETTING };
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    return { ...DEFAULT_THEME_SETTING };
  }
  const { mode, accent } = parsed as Record<string, unknown>;
  return {
    mode: typeof mode === 'string' && mode !== '' ? mode : DEFAULT_THEME_SETTING.mode,
    accent: typeof accent === 'string' && accent !== '' ? accent : null,
  };
}

export function theme_by_id(id: string): Theme {
  return THEMES.find((t) => t.id === id) ?? THEMES[0];
}

export function resolve_theme(mode: string, system_dark: boolean): Theme {
  if (mode === 'system') return theme_by_id(system_dark ? 'dark' : 'light');
  return theme_by_id(mode);
}

/** The theme's colours with the accent override applied. */
export function theme_colors(theme: Theme, accent: string | null): ThemeColors {
  const colors = { ...theme.colors };
  if (accent) {
    colors.accent = accent;
    colors.accentFg = theme.dark ? theme.colors.bgBase : '#ffffff';
  }
  return colors;
}

function dark_query(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null;
  return window.matchMedia(DARK_QUERY);
}

export class ThemeStore {
  mode = $state(DEFAULT_THEME_SETTING.mode);
  accent = $state<string | null>(DEFAULT_THEME_SETTING.accent);
  systemDark = $state(false);
  theme = $derived(resolve_theme(this.mode, this.systemDark));

  constructor() {
    const setting = parse_theme_setting(read_stored_value());
    this.mode = setting.mode;
    this.accent = setting.accent;
    const query = dark_query();
    if (query) {
      this.systemDark = query.matches;
      query.addEventListener('change', (event) => {
        this.systemDark = event.matches;
      });
    }
  }

  apply(): void {
    const theme = this.theme;
    const colors = theme_colors(theme, this.accent);
    const root = document.documentElement;
    for (const role of Object.keys(THEME_CSS_VARS) as ThemeRole[]) {
      root.style.setProperty(THEME_CSS_VARS[role], colors[role]);
    }
    root.style.colorScheme = theme.dark ? 'dark' : 'light';
    try {
      storage()?.setItem(THEME_KEY, JSON.stringify({ mode: this.mode, accent: this.accent }));
    } catch {
      // Storage full or disabled: the theme still applies for this page.
    }
  }
}

export const theme_store = new ThemeStore();
