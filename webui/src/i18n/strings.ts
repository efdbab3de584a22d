import { en } from './en';
import { ja } from './ja';
import { ko } from './ko';
import { zh } from './zh';
import type { LocaleId } from './locales';

/** Every text of the interface, per language; a key missing from a language shows in English. */
export const STRINGS: Readonly<Record<LocaleId, Readonly<Record<string, string>>>> = { en, ko, ja, zh };
