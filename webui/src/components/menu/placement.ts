// Where a context menu opens: at the pointer, but kept inside the window.

export const MENU_RIGHT_ROOM = 230;
export const MENU_BOTTOM_ROOM = 360;
export const MENU_TOP_MIN = 8;
export const MENU_BOTTOM_GAP = 12;

export interface MenuPlacement {
  left: number;
  top: number;
  maxHeight: number;
}

export function menu_placement(x: number, y: number, innerWidth: number, innerHeight: number): MenuPlacement {
  const left = Math.min(x, innerWidth - MENU_RIGHT_ROOM);
  const top = Math.min(y, Math.max(MENU_TOP_MIN, innerHeight - MENU_BOTTOM_ROOM));
  return { left, top, maxHeight: innerHeight - (top + MENU_BOTTOM_GAP) };
}
