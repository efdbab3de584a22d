import { en } from './en';
import { ja } from './ja';
import { ko } from './ko';
import { zh } from './zh';
import type { StringKey } from './en';
import type { LocaleId } from './locales';

export type { StringKey } from './en';

/** Every text of the interface, per language; a key missing from a language shows in English. */
export const STRINGS: Readonly<Record<LocaleId, Readonly<Partial<Record<StringKey, string>>>>> = { en, ko, ja, zh };
