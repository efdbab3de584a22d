export { I18n, i18n, fill, t, type I18nParams } from './i18n.svelte';
export { LOCALES, LOCALE_KEY, detect_locale, is_locale, type LocaleId } from './locales';
export { STRINGS, type StringKey } from './strings';
