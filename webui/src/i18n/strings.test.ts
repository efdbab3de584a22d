import { describe, expect, it } from 'vitest';
import { en } from './en';
import { LOCALES } from './locales';
import { STRINGS, type StringKey } from './strings';

// Which keys each language has is checked by the types: Korean has every key of English, and
// no language has a key that English lacks.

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

/**
 * Keys written as literals in the first argument of a `t(...)` call. Keys built at
 * run time (template literals, concatenation, variables) cannot be checked and are skipped.
 */
function literal_keys(source: string): string[] {
  const keys: string[] = [];
  for (const call of source.matchAll(/(?<![\w$])t\(/g)) {
    let i = call.index + call[0].length;
    let depth = 0;
    let dynamic = false;
    const found: string[] = [];
    for (; i < source.length; i++) {
      const c = source[i];
      if (c === "'" || c === '"' || c === '`') {
        let j = i + 1;
        while (j < source.length && source[j] !== c) j += source[j] === '\\' ? 2 : 1;
        if (c === '`') dynamic = true;
        else if (depth === 0) found.push(source.slice(i + 1, j));
        i = j;
      } else if (c === '(' || c === '[' || c === '{') {
        depth++;
      } else if (c === ')' || c === ']' || c === '}') {
        if (depth === 0) break;
        depth--;
      } else if (depth === 0 && c === ',') {
        break;
      } else if (depth === 0 && c === '+') {
        dynamic = true;
      }
    }
    if (!dynamic) keys.push(...found);
  }
  return keys;
}

describe('keys used by the interface', () => {
  it('finds literal keys and skips built ones', () => {
    const source = `
      {i18n.t('login.signIn')} {i18n.t("delete.message", { count: n })}
      t(
        'app.tagline'
      ) t(busy ? 'add.submitting' : 'add.submit') t(LABELS[state] ?? 'state.error')
      t(\`state.\${s}\`) t('view.' + v) t(key) set('not.a.call') format('x.y')
      t(label(q, 'not.first')) t('a\\'b', { n: "x.y" })
    `;
    expect(literal_keys(source)).toEqual([
      'login.signIn',
      'delete.message',
      'app.tagline',
      'add.submitting',
      'add.submit',
      'state.error',
      "a\\'b",
    ]);
  });

  it('asks only for keys that exist in English', () => {
    const sources = import.meta.glob(['../**/*.ts', '../**/*.svelte', '!../**/*.test.ts'], {
      query: '?raw',
      import: 'default',
      eager: true,
    }) as Record<string, string>;
    expect(Object.keys(sources).length).toBeGreaterThan(0);
    const unknown: string[] = [];
    for (const [file, source] of Object.entries(sources)) {
      for (const key of literal_keys(source)) {
        if (!Object.hasOwn(STRINGS.en, key)) unknown.push(`${file}: ${key}`);
      }
    }
    expect(unknown).toEqual([]);
  });
});
