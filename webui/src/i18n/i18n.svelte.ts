import { detect_locale, is_locale, LOCALE_KEY, type LocaleId } from './locales';
import { STRINGS, type StringKey } from './strings';

export type I18nParams = Readonly<Record<string, string | number>>;

function lookup(dict: Readonly<Partial<Record<StringKey, string>>>, key: StringKey): string | undefined {
  return Object.hasOwn(dict, key) ? dict[key] : undefined;
}

/** Puts each parameter into its {name} placeholders in one pass; unknown placeholders stay. */
export function fill(text: string, params?: I18nParams): string {
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

export class I18n {
  locale = $state<LocaleId>(detect_locale());

  set(id: LocaleId): void {
    if (!is_locale(id)) return;
    this.locale = id;
    try {
      globalThis.localStorage?.setItem(LOCALE_KEY, id);
    } catch {
      // Not stored: the choice holds until the page reloads.
    }
    document.documentElement.lang = id;
  }

  t(key: StringKey, params?: I18nParams): string {
    const text = lookup(STRINGS[this.locale], key) ?? lookup(STRINGS.en, key) ?? key;
    return fill(text, params);
  }
}

export const i18n = new I18n();

/** The current language's text for `key`. */
export const t = (key: StringKey, params?: I18nParams): string => i18n.t(key, params);
