// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { I18n, fill } from './i18n.svelte';
import type { StringKey } from './strings';
import { detect_locale, LOCALE_KEY } from './locales';

function browser_language(lang: string) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(lang);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('detect_locale', () => {
  it.each([
    // stored, browser, expected
    ['ko', 'en-US', 'ko'],
    ['zh', 'ja-JP', 'zh'],
    ['fr', 'ko-KR', 'ko'],
    [null, 'pt-BR', 'en'],
    [null, 'JA', 'ja'],
    [null, 'zh-Hant-TW', 'zh'],
    ['', 'ko', 'ko'],
    ['KO', 'de-DE', 'en'],
    [null, '', 'en'],
  ])('stored %j with browser %j gives %j', (stored, lang, expected) => {
    if (stored !== null) localStorage.setItem(LOCALE_KEY, stored);
    browser_language(lang);
    expect(detect_locale()).toBe(expected);
  });

  it('falls back to the browser language when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    browser_language('ja-JP');
    expect(detect_locale()).toBe('ja');
  });
});

describe('I18n.t', () => {
  it('falls back to English, then to the key', () => {
    const i18n = new I18n();
    i18n.set('ja');
    expect(i18n.t('login.signIn')).toBe('ログイン');
    expect(i18n.t('update.latest')).toBe("You're on the latest version");
    i18n.set('zh');
    expect(i18n.t('search.count', { n: 5 })).toBe('5 results');
    i18n.set('ko');
    expect(i18n.t('search.count', { n: 5 })).toBe('결과 5개');
    // A key no language has shows as itself.
    const loose = (key: string) => i18n.t(key as StringKey);
    expect(loose('no.such.key')).toBe('no.such.key');
    // Names inherited from Object are not texts.
    expect(loose('constructor')).toBe('constructor');
    expect(loose('__proto__')).toBe('__proto__');
  });

  it('fills placeholders from parameters', () => {
    const i18n = new I18n();
    i18n.set('en');
    expect(i18n.t('delete.message', { count: 3 })).toBe('Delete 3 torrent(s)?');
    expect(i18n.t('tracker.saved', { add: 2, rem: 0 })).toBe('2 added · 0 removed');
    expect(i18n.t('update.available', { version: '0.4.0', other: 'x' })).toBe('New version 0.4.0 is available');
  });
});

describe('fill', () => {
  it.each([
    ['{n} of {n}', { n: 2 }, '2 of 2'],
    ['{add} added · {rem} removed', { add: 1 }, '1 added · {rem} removed'],
    ['{n} results', {}, '{n} results'],
    ['no placeholders', { n: 1 }, 'no placeholders'],
    // A value is put in as text, never expanded again.
    ['{a} and {b}', { a: '{b}', b: 'x' }, '{b} and x'],
    ['{detail}', { detail: '$& $1' }, '$& $1'],
    ['{toString}', { n: 1 }, '{toString}'],
  ])('%j with %j gives %j', (text, params, expected) => {
    expect(fill(text, params)).toBe(expected);
  });
});

describe('I18n.set', () => {
  it('stores the language and sets the document language', () => {
    const i18n = new I18n();
    i18n.set('ko');
    expect(i18n.locale).toBe('ko');
    expect(localStorage.getItem(LOCALE_KEY)).toBe('ko');
    expect(document.documentElement.lang).toBe('ko');
    expect(new I18n().locale).toBe('ko');
  });

  it('ignores an unknown language', () => {
    const i18n = new I18n();
    i18n.set('en');
    i18n.set('fr' as never);
    expect(i18n.locale).toBe('en');
    expect(localStorage.getItem(LOCALE_KEY)).toBe('en');
  });

  it('still switches when storage refuses the write', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const i18n = new I18n();
    i18n.set('zh');
    expect(i18n.locale).toBe('zh');
  });
});
