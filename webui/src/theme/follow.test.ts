// @vitest-environment jsdom
import { flushSync } from 'svelte';
import { expect, it, vi } from 'vitest';

it('re-applies the theme and the language whenever they change', async () => {
  const listeners: ((e: { matches: boolean }) => void)[] = [];
  vi.stubGlobal('matchMedia', () => ({
    matches: false,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.push(fn),
  }));
  // The stores are created on import, so the stub must come first.
  const { follow_theme_and_language } = await import('./follow.svelte');
  const { theme_store } = await import('./theme.svelte');
  const { i18n } = await import('../i18n/i18n.svelte');
  const root = document.documentElement;
  const bg = () => root.style.getPropertyValue('--bg-base');

  const stop = follow_theme_and_language();
  expect(bg()).toBe('#f6f7f9');
  expect(root.lang).toBe(i18n.locale);

  for (const fn of listeners) fn({ matches: true });
  flushSync();
  expect(bg()).toBe('#0d1117');

  theme_store.mode = 'nord';
  theme_store.accent = '#ff00ff';
  flushSync();
  expect(bg()).toBe('#2e3440');
  expect(root.style.getPropertyValue('--accent')).toBe('#ff00ff');
  expect(JSON.parse(localStorage.getItem('kivo.theme')!)).toEqual({ mode: 'nord', accent: '#ff00ff' });

  i18n.locale = 'zh';
  flushSync();
  expect(root.lang).toBe('zh');
  stop();
  vi.unstubAllGlobals();
});
