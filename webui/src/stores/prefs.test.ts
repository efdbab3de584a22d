// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { use_host } from '../shell';
import { browser_host } from '../shell/browser_host';
import { use_fake_host } from '../shell/test_support';
import { AppPrefs, PREFS_DEFAULTS, PREFS_KEY } from './prefs.svelte';

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.documentElement.classList.remove('compact');
  vi.restoreAllMocks();
});

describe('AppPrefs loading', () => {
  it('lays stored fields over the defaults and writes all thirteen, in order, on save', () => {
    localStorage.setItem(PREFS_KEY, JSON.stringify({ compact: true, legacyThing: 1 }));
    const prefs = new AppPrefs();
    expect(prefs.snapshot()).toEqual({ ...PREFS_DEFAULTS, compact: true });
    prefs.save();
    const stored = JSON.parse(localStorage.getItem(PREFS_KEY)!);
    expect(Object.keys(stored)).toEqual([
      'notifyComplete',
      'clipboardWatch',
      'confirmDelete',
      'closeToTray',
      'compact',
      'onAllComplete',
      'completeSound',
      'uploadWarnAck',
      'autoRemoveOnComplete',
      'startMinimized',
      'dropShowOptions',
      'askOnClose',
      'magnetSelectFiles',
    ]);
    expect(stored.compact).toBe(true);
    expect(stored.legacyThing).toBeUndefined();
  });

  it.each([
    ['unparseable text', '{compact: true'],
    ['a JSON array', '[true]'],
    ['JSON null', 'null'],
    ['a JSON number', '5'],
  ])('%s gives all defaults', (_n, text) => {
    localStorage.setItem(PREFS_KEY, text);
    expect(new AppPrefs().snapshot()).toEqual(PREFS_DEFAULTS);
  });

  it('a stored value of the wrong kind keeps its default', () => {
    localStorage.setItem(
      PREFS_KEY,
      JSON.stringify({ compact: 'yes', onAllComplete: 'reboot', autoRemoveOnComplete: 'files', notifyComplete: false }),
    );
    const p = new AppPrefs();
    expect([p.compact, p.onAllComplete, p.autoRemoveOnComplete, p.notifyComplete]).toEqual([
      false,
      'none',
      'files',
      false,
    ]);
  });

  it('works when local storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceeded');
    });
    const p = new AppPrefs();
    expect(p.snapshot()).toEqual(PREFS_DEFAULTS);
    expect(() => p.save()).not.toThrow();
  });
});

describe('AppPrefs.applyRuntime', () => {
  it('outside the shell only toggles the compact class', () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { assign });
    const p = new AppPrefs();
    p.compact = true;
    p.save();
    expect(document.documentElement.classList.contains('compact')).toBe(true);
    p.compact = false;
    p.applyRuntime();
    expect(document.documentElement.classList.contains('compact')).toBe(false);
    expect(assign).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });

  it('inside the shell also sends the close-to-tray flag', () => {
    const send_close_to_tray = vi.fn();
    use_fake_host({ send_close_to_tray });
    try {
      const p = new AppPrefs();
      p.closeToTray = false;
      p.applyRuntime();
      expect(send_close_to_tray.mock.calls).toEqual([[false]]);
    } finally {
      use_host(browser_host);
    }
  });
});
