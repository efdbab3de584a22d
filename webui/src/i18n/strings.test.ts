import { describe, expect, it } from 'vitest';
import { en } from './en';
import { LOCALES } from './locales';
import { STRINGS, type StringKey } from './strings';

// Which keys each language has is checked by the types: Korean has every key of English, and
// no language has a key that English lacks. That the interface asks only for keys English has is
// checked by the types too (`t(key: StringKey)`, svelte-check over the components).

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe('string table', () => {
  it('keeps the English placeholders in every language', () => {
    for (const { id } of LOCALES) {
      for (const [key, text] of Object.entries(STRINGS[id]) as [StringKey, string][]) {
        expect(placeholders(text), `${id} ${key}`).toEqual(placeholders(en[key]));
      }
    }
  });

  it('has plain, non-empty texts', () => {
    for (const { id } of LOCALES) {
      for (const [key, text] of Object.entries(STRINGS[id]) as [StringKey, string][]) {
        expect(text.trim(), `${id} ${key}`).not.toBe('');
        expect(text, `${id} ${key}`).not.toMatch(/<\/?[a-z][^>]*>|&[a-z]+;/i);
      }
    }
  });

  it('names nothing that exists only on Windows: drive paths, .exe programs, antivirus advice', () => {
    for (const { id } of LOCALES) {
      for (const [key, text] of Object.entries(STRINGS[id]) as [StringKey, string][]) {
        expect(text, `${id} ${key}`).not.toMatch(/[A-Z]:\\|\.exe\b|antivirus|백신|ウイルス対策|杀毒/i);
      }
    }
  });
});
