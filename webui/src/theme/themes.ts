export interface ThemeColors {
  bgBase: string;
  bgSurface: string;
  bgRaised: string;
  bgOverlay: string;
  border: string;
  text: string;
  textMuted: string;
  textFaint: string;
  accent: string;
  accentFg: string;
  ok: string;
  warn: string;
  err: string;
  info: string;
}

export type ThemeRole = keyof ThemeColors;

export interface Theme {
  id: string;
  name: string;
  dark: boolean;
  colors: ThemeColors;
}

/** Root-element variable that carries each colour field. */
export const THEME_CSS_VARS: Readonly<Record<ThemeRole, string>> = {
  bgBase: '--bg-base',
  bgSurface: '--bg-surface',
  bgRaised: '--bg-raised',
  bgOverlay: '--bg-overlay',
  border: '--border',
  text: '--text',
  textMuted: '--text-muted',
  textFaint: '--text-faint',
  accent: '--accent',
  accentFg: '--accent-fg',
  ok: '--ok',
  warn: '--warn',
  err: '--err',
  info: '--info',
};

/** In the order of the theme cards and the palette's theme commands. */
export const THEMES: readonly Theme[] = [
  {
    id: 'light',
    name: 'Light',
    dark: false,
    colors: {
      bgBase: '#f6f7f9',
      bgSurface: '#ffffff',
      bgRaised: '#eef0f3',
      bgOverlay: '#ffffff',
      border: '#dfe3e8',
      text: '#1c2128',
      textMuted: '#57606a',
      textFaint: '#5b636d',
      accent: '#2a5cab',
      accentFg: '#ffffff',
      ok: '#157832',
      warn: '#875a00',
      err: '#bd1f2a',
      info: '#2a5cab',
    },
  },
  {
    id: 'dark',
    name: 'Dark',
    dark: true,
    colors: {
      bgBase: '#0d1117',
      bgSurface: '#161b22',
      bgRaised: '#21262d',
      bgOverlay: '#1c2128',
      border: '#30363d',
      text: '#e6edf3',
      textMuted: '#a7adb4',
      textFaint: '#969da6',
      accent: '#70a4ff',
      accentFg: '#0d1117',
      ok: '#3fb950',
      warn: '#d29922',
      err: '#f96a63',
      info: '#58a6ff',
    },
  },
  {
    id: 'nord',
    name: 'Nord',
    dark: true,
    colors: {
      bgBase: '#2e3440',
      bgSurface: '#3b4252',
      bgRaised: '#434c5e',
      bgOverlay: '#3b4252',
      border: '#4c566a',
      text: '#eceff4',
      textMuted: '#d8dee9',
      textFaint: '#cbd0d9',
      accent: '#a2e7f0',
      accentFg: '#2e3440',
      ok: '#abc496',
      warn: '#ebcb8b',
      err: '#fda9a5',
      info: '#a7bed4',
    },
  },
  {
    id: 'dracula',
    name: 'Dracula',
    dark: true,
    colors: {
      bgBase: '#282a36',
      bgSurface: '#2f3241',
      bgRaised: '#44475a',
      bgOverlay: '#343746',
      border: '#44475a',
      text: '#f8f8f2',
      textMuted: '#c0c5d8',
      textFaint: '#b7bed5',
      accent: '#d8befb',
      accentFg: '#282a36',
      ok: '#50fa7b',
      warn: '#f1fa8c',
      err: '#ff9f9f',
      info: '#8be9fd',
    },
  },
  {
    id: 'catppuccin',
    name: 'Catppuccin Mocha',
    dark: true,
    colors: {
      bgBase: '#1e1e2e',
      bgSurface: '#24243a',
      bgRaised: '#313244',
      bgOverlay: '#292940',
      border: '#45475a',
      text: '#cdd6f4',
      textMuted: '#a6adc8',
      textFaint: '#a7aabb',
      accent: '#cba6f7',
      accentFg: '#1e1e2e',
      ok: '#a6e3a1',
      warn: '#f9e2af',
      err: '#f38ba8',
      info: '#89b4fa',
    },
  },
  {
    id: 'rosepine',
    name: 'Rosé Pine',
    dark: true,
    colors: {
      bgBase: '#191724',
      bgSurface: '#1f1d2e',
      bgRaised: '#26233a',
      bgOverlay: '#232135',
      border: '#403d52',
      text: '#e0def4',
      textMuted: '#c5c3ce',
      textFaint: '#a5a3b6',
      accent: '#ebbcba',
      accentFg: '#191724',
      ok: '#9ccfd8',
      warn: '#f6c177',
      err: '#ec7798',
      info: '#c4a7e7',
    },
  },
  {
    id: 'gruvbox',
    name: 'Gruvbox',
    dark: true,
    colors: {
      bgBase: '#1d2021',
      bgSurface: '#282828',
      bgRaised: '#3c3836',
      bgOverlay: '#32302f',
      border: '#504945',
      text: '#ebdbb2',
      textMuted: '#d5c4a1',
      textFaint: '#bcb3aa',
      accent: '#fabd2f',
      accentFg: '#1d2021',
      ok: '#b8bb26',
      warn: '#fe9743',
      err: '#fd9083',
      info: '#88a99c',
    },
  },
  {
    id: 'solarized',
    name: 'Solarized Light',
    dark: false,
    colors: {
      bgBase: '#fdf6e3',
      bgSurface: '#f5efdc',
      bgRaised: '#eee8d5',
      bgOverlay: '#fdf6e3',
      border: '#e0dabf',
      text: '#485a60',
      textMuted: '#506168',
      textFaint: '#536060',
      accent: '#195d8d',
      accentFg: '#fdf6e3',
      ok: '#606f00',
      warn: '#785b00',
      err: '#b3211e',
      info: '#1e736d',
    },
  },
];
