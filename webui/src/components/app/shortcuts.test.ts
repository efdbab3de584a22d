// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { handle_shortcut_keys, type ShortcutContext } from './shortcuts';

function context(selection: string[] = [], authed: boolean | null = true, anyLayerOpen = false) {
  const torrents = {
    a: { state: 'downloading' },
    b: { state: 'stoppedDL' },
    c: { state: 'uploading' },
  } as Record<string, { state?: string }>;
  const ctx: ShortcutContext = {
    torrents: {
      authed,
      selection: new Set(selection),
      torrentList: [{ hash: 'a' }, { hash: 'c' }],
      torrents,
      selectRange: vi.fn(),
    },
    ui: { showPalette: false, view: 'torrents', deleteRequest: null, anyLayerOpen },
    api: { start: vi.fn(async () => {}), stop: vi.fn(async () => {}) },
  };
  return ctx;
}

function key(k: string, opts: KeyboardEventInit & { target?: HTMLElement } = {}) {
  const target = opts.target ?? document.body;
  const e = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...opts });
  Object.defineProperty(e, 'target', { value: target });
  return e;
}

const input = () => document.createElement('input');
const editable = () => {
  const div = document.createElement('div');
  div.contentEditable = 'true';
  // jsdom does not compute isContentEditable.
  Object.defineProperty(div, 'isContentEditable', { value: true });
  return div;
};

describe('handle_shortcut_keys', () => {
  it.each([
    ['Ctrl+K', key('k', { ctrlKey: true })],
    ['Cmd+K', key('K', { metaKey: true })],
    ['Ctrl+K in a text field', key('k', { ctrlKey: true, target: input() })],
  ])('%s toggles the palette, also before login', (_, e) => {
    const ctx = context([], null);
    handle_shortcut_keys(e, ctx);
    expect(ctx.ui.showPalette).toBe(true);
    expect(e.defaultPrevented).toBe(true);
    handle_shortcut_keys(key('k', { ctrlKey: true }), ctx);
    expect(ctx.ui.showPalette).toBe(false);
  });

  it.each([
    ['in an input', true, input()],
    ['in editable content', true, editable()],
    ['before login', null, document.body],
    ['on the login screen', false, document.body],
  ])('other shortcuts do nothing %s', (_, authed, target) => {
    const ctx = context(['a'], authed as boolean | null);
    for (const e of [
      key('a', { ctrlKey: true, target }),
      key('f', { ctrlKey: true, target }),
      key(' ', { target }),
      key('Delete', { target }),
    ]) {
      handle_shortcut_keys(e, ctx);
      expect(e.defaultPrevented).toBe(false);
    }
    expect(ctx.torrents.selectRange).not.toHaveBeenCalled();
    expect(ctx.ui.view).toBe('torrents');
    expect(ctx.ui.deleteRequest).toBeNull();
    expect(ctx.api.stop).not.toHaveBeenCalled();
  });

  it.each([
    ['a dialog, menu or palette is open', true, () => document.body],
    ['focus is on a button', false, () => document.createElement('button')],
    [
      'focus is inside a link',
      false,
      () => {
        const a = document.createElement('a');
        a.href = '#';
        const span = document.createElement('span');
        a.appendChild(span);
        return span;
      },
    ],
    [
      'focus is on a role=checkbox element',
      false,
      () => {
        const div = document.createElement('div');
        div.setAttribute('role', 'checkbox');
        return div;
      },
    ],
  ])('list shortcuts do nothing while %s', (_, open, target) => {
    const ctx = context(['a'], true, open);
    for (const e of [
      key('a', { ctrlKey: true, target: target() }),
      key(' ', { target: target() }),
      key('Delete', { target: target() }),
    ]) {
      handle_shortcut_keys(e, ctx);
      expect(e.defaultPrevented).toBe(false);
    }
    expect(ctx.torrents.selectRange).not.toHaveBeenCalled();
    expect(ctx.ui.deleteRequest).toBeNull();
    expect(ctx.api.stop).not.toHaveBeenCalled();
    // Ctrl+K still toggles the palette; Ctrl+F only when nothing lies above the page.
    handle_shortcut_keys(key('k', { ctrlKey: true, target: target() }), ctx);
    expect(ctx.ui.showPalette).toBe(true);
    handle_shortcut_keys(key('f', { ctrlKey: true, target: target() }), ctx);
    expect(ctx.ui.view).toBe(open ? 'torrents' : 'search');
  });

  it('Ctrl+A adds the filtered list to the selection; Ctrl+F opens search', () => {
    const ctx = context();
    handle_shortcut_keys(key('A', { ctrlKey: true }), ctx);
    expect(ctx.torrents.selectRange).toHaveBeenCalledWith(['a', 'c']);
    handle_shortcut_keys(key('f', { metaKey: true }), ctx);
    expect(ctx.ui.view).toBe('search');
  });

  it.each([
    [['a', 'b'], 'start'],
    [['a', 'c'], 'stop'],
    [['b'], 'start'],
  ] as const)('Space on %j calls %s with the selection', (selection, call) => {
    const ctx = context([...selection]);
    const e = key(' ');
    handle_shortcut_keys(e, ctx);
    expect(e.defaultPrevented).toBe(true);
    expect(ctx.api[call]).toHaveBeenCalledWith([...selection]);
  });

  it.each(['Delete', 'Backspace'])('%s asks to delete the selection', (k) => {
    const ctx = context(['c', 'a']);
    handle_shortcut_keys(key(k), ctx);
    expect(ctx.ui.deleteRequest).toEqual(['c', 'a']);
  });

  it('Space, Delete and plain letters with nothing selected keep their default', () => {
    const ctx = context([]);
    for (const k of [' ', 'Delete', 'a', 'k']) {
      const e = key(k);
      handle_shortcut_keys(e, ctx);
      expect(e.defaultPrevented).toBe(false);
    }
    expect(ctx.ui.deleteRequest).toBeNull();
    expect(ctx.ui.showPalette).toBe(false);
  });
});
