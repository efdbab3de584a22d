// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { focus_trap } from './focus_trap';

// jsdom lays nothing out: count an element as laid out unless it is hidden.
beforeAll(() => {
  vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(function (this: HTMLElement) {
    return (this.hidden ? [] : [new DOMRect()]) as unknown as DOMRectList;
  });
});

function dialog(html: string): HTMLElement {
  const el = document.createElement('div');
  el.innerHTML = html;
  document.body.appendChild(el);
  return el;
}

function press(key: string, shiftKey = false): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(e);
  return e;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('focus_trap', () => {
  it('focuses the first element and cycles Tab in both directions', () => {
    const el = dialog(
      '<button id="a">a</button><button disabled>x</button><input id="b"><a>no address</a><a id="c" href="#">c</a><button hidden>h</button>',
    );
    const trap = focus_trap(el, () => {});
    expect(document.activeElement?.id).toBe('a');
    el.querySelector<HTMLElement>('#c')!.focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe('a');
    press('Tab', true);
    expect(document.activeElement?.id).toBe('c');
    // A Tab in the middle moves normally.
    el.querySelector<HTMLElement>('#b')!.focus();
    expect(press('Tab').defaultPrevented).toBe(false);
    trap.destroy();
  });

  it('an element marked data-autofocus takes the first focus instead of the first element', () => {
    const el = dialog(
      '<input type="checkbox" id="files"><button id="cancel">c</button><button id="ok" data-autofocus>ok</button>',
    );
    focus_trap(el, () => {});
    expect(document.activeElement?.id).toBe('ok');
  });

  it('takes focus on the container when nothing inside can be focused', () => {
    const el = dialog('<p>text only</p>');
    const trap = focus_trap(el, () => {});
    expect(el.tabIndex).toBe(-1);
    expect(document.activeElement).toBe(el);
    expect(press('Tab').defaultPrevented).toBe(true);
    trap.destroy();
  });

  it('Shift+Tab from outside the dialog lands on its last element', () => {
    const outside = dialog('<button id="out">o</button>');
    const el = dialog('<button id="a">a</button><button id="z">z</button>');
    const trap = focus_trap(el, () => {});
    outside.querySelector<HTMLElement>('#out')!.focus();
    press('Tab', true);
    expect(document.activeElement?.id).toBe('z');
    trap.destroy();
  });

  it('Escape runs the current close step, which update replaces', () => {
    const el = dialog('<button>a</button>');
    const first = vi.fn();
    const second = vi.fn();
    const trap = focus_trap(el, first);
    trap.update(second);
    expect(press('Escape').defaultPrevented).toBe(true);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
    trap.destroy();
    press('Escape');
    expect(second).toHaveBeenCalledOnce();
  });

  it('only the topmost of stacked traps reacts, and the one beneath takes over again', () => {
    const closeDialog = vi.fn();
    const closePalette = vi.fn();
    const lower = focus_trap(dialog('<button>d</button>'), closeDialog);
    const upper = focus_trap(dialog('<input>'), closePalette);
    press('Escape');
    expect(closePalette).toHaveBeenCalledOnce();
    expect(closeDialog).not.toHaveBeenCalled();
    upper.destroy();
    press('Escape');
    expect(closeDialog).toHaveBeenCalledOnce();
    lower.destroy();
  });

  it('with `active`, the layer said to be on top reacts, whatever the attach order', () => {
    let top = 'close';
    const closeAdd = vi.fn();
    const closeClose = vi.fn();
    const upper = dialog('<button id="u">u</button>');
    const upperTrap = focus_trap(upper, { close: closeClose, active: () => top === 'close' });
    // Opened later but beneath: it leaves the focus where it is.
    const lower = dialog('<button id="l">l</button>');
    const lowerTrap = focus_trap(lower, { close: closeAdd, active: () => top === 'add' });
    expect(document.activeElement?.id).toBe('u');
    press('Escape');
    expect(closeClose).toHaveBeenCalledOnce();
    expect(closeAdd).not.toHaveBeenCalled();
    top = 'add';
    press('Escape');
    expect(closeAdd).toHaveBeenCalledOnce();
    // The upper layer closes on Escape, which makes the lower one the top: one key closes one layer.
    top = 'close';
    upperTrap.update({ close: () => (top = 'add'), active: () => top === 'close' });
    press('Escape');
    expect(closeAdd).toHaveBeenCalledOnce();
    upperTrap.destroy();
    lowerTrap.destroy();
  });
  it('gives the focus back to where it was when it goes, unless the focus has moved on', () => {
    const page = dialog('<button id="opener">o</button><input id="search">');
    const opener = page.querySelector<HTMLElement>('#opener')!;
    for (const [moved, expected] of [
      [null, 'opener'],
      ['search', 'search'],
    ] as const) {
      opener.focus();
      const el = dialog('<button id="inside">i</button>');
      const trap = focus_trap(el, () => {});
      expect(document.activeElement?.id).toBe('inside');
      if (moved) page.querySelector<HTMLElement>(`#${moved}`)!.focus();
      el.remove();
      trap.destroy();
      expect(document.activeElement?.id).toBe(expected);
    }
  });
});
