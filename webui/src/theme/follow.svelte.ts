import { i18n } from '../i18n/i18n.svelte';
import { theme_store } from './theme.svelte';

/**
 * Applies the theme and the document language now, before the first paint, and again
 * whenever the mode, the accent, the system's dark preference or the language changes.
 */
export function follow_theme_and_language(): () => void {
  const apply = () => {
    theme_store.apply();
    document.documentElement.lang = i18n.locale;
  };
  apply();
  return $effect.root(() => {
    $effect(apply);
  });
}
