// Where a context menu opens: at the pointer, but kept inside the window.

export const MENU_RIGHT_ROOM = 230;
export const MENU_BOTTOM_ROOM = 360;
export const MENU_TOP_MIN = 8;
export const MENU_BOTTOM_GAP = 12;
/** Room kept between a menu wider than usual and the window's right edge. */
export const MENU_EDGE_GAP = 8;

export interface MenuPlacement {
  left: number;
  top: number;
  maxHeight: number;
}

/**
 * `width`, once the menu is drawn, is its own width: a language whose longest row makes the menu
 * wider than the usual room moves it left enough to stay inside the window.
 */
export function menu_placement(
  x: number,
  y: number,
  innerWidth: number,
  innerHeight: number,
  width = 0,
): MenuPlacement {
  const left = Math.max(0, Math.min(x, innerWidth - Math.max(MENU_RIGHT_ROOM, width + MENU_EDGE_GAP)));
  const top = Math.min(y, Math.max(MENU_TOP_MIN, innerHeight - MENU_BOTTOM_ROOM));
  return { left, top, maxHeight: innerHeight - (top + MENU_BOTTOM_GAP) };
}
