import { describe, expect, it } from 'vitest';
import { menu_placement } from './placement';

describe('menu_placement', () => {
  it.each([
    // x, y, window width, height -> left, top, max height
    [100, 100, 1280, 800, 100, 100, 688],
    [1270, 790, 1280, 800, 1050, 440, 348],
    [1050, 440, 1280, 800, 1050, 440, 348],
    // A window lower than 368 px: never above 8 px from the top, and the menu scrolls.
    [300, 250, 640, 300, 300, 8, 280],
    [0, 0, 640, 300, 0, 0, 288],
  ])('a press at (%i, %i) in %ix%i opens at left %i, top %i, at most %i high', (x, y, w, h, left, top, maxHeight) => {
    expect(menu_placement(x, y, w, h)).toEqual({ left, top, maxHeight });
  });

  it.each([
    // A menu up to the usual width keeps the usual rule; a wider one stays inside the window.
    [1270, 220, 1050],
    [1270, 300, 972],
    [100, 300, 100],
    [600, 1300, 0],
  ])('a press at x %i with a menu %i px wide opens at left %i', (x, width, left) => {
    expect(menu_placement(x, 100, 1280, 800, width).left).toBe(left);
  });
});
