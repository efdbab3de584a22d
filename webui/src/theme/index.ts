export {
  ThemeStore,
  theme_store,
  THEME_KEY,
  LEGACY_THEME_KEY,
  DEFAULT_THEME_SETTING,
  parse_theme_setting,
  resolve_theme,
  theme_by_id,
  theme_colors,
  type ThemeSetting,
} from './theme.svelte';
export { THEMES, THEME_CSS_VARS, type Theme, type ThemeColors, type ThemeRole } from './themes';
export { follow_theme_and_language } from './follow.svelte';
