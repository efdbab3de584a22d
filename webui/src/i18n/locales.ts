export type LocaleId = 'en' | 'ko' | 'ja' | 'zh';

/** In the order of the language buttons and the settings' language list. */
export const LOCALES: readonly { id: LocaleId; label: string }[] = [
  { id: 'en', label: 'English' },
  { id: 'ko', label: '한국어' },
  { id: 'ja', label: '日本語' },
  { id: 'zh', label: '简体中文' },
];

export const LOCALE_KEY = 'kivo.locale';

export function is_locale(id: unknown): id is LocaleId {
  return LOCALES.some((l) => l.id === id);
}

function stored_locale(): string | null {
  try {
    return globalThis.localStorage?.getItem(LOCALE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The stored choice when it is a known language, else the browser's language. */
export function detect_locale(): LocaleId {
  const stored = stored_locale();
  if (is_locale(stored)) return stored;
  const lang = (globalThis.navigator?.language ?? '').toLowerCase();
  for (const id of ['ko', 'ja', 'zh'] as const) {
    if (lang.startsWith(id)) return id;
  }
  return 'en';
}
