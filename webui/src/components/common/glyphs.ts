// Icon drawings on a 24 x 24 box, stroked with the current text colour. Constant markup only.

export const GLYPHS: Readonly<Record<string, string>> = {
  plus: '<path d="M12 5v14M5 12h14"/>',
  play: '<path d="M7 4.5v15l12-7.5z"/>',
  pause: '<path d="M8 5v14M16 5v14"/>',
  trash: '<path d="M4 6.5h16M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13"/><path d="M10 10.5v5.5M14 10.5v5.5"/>',
  search: '<circle cx="11" cy="11" r="6.5"/><path d="M20 20l-4.2-4.2"/>',
  palette:
    '<path d="M12 3a9 9 0 1 0 0 18c1.4 0 2-1 2-2s-.7-1.5-.7-2.4c0-1 .8-1.6 1.8-1.6H17a4 4 0 0 0 4-4c0-4.4-4-8-9-8z"/><circle cx="7.5" cy="11" r="1"/><circle cx="10.5" cy="7" r="1"/><circle cx="15.5" cy="8" r="1"/>',
  globe:
    '<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3c2.6 2.5 4 5.6 4 9s-1.4 6.5-4 9c-2.6-2.5-4-5.6-4-9s1.4-6.5 4-9z"/>',
  logout: '<path d="M14 4H6v16h8"/><path d="M10 12h11M17.5 8l3.5 4-3.5 4"/>',
  download: '<path d="M12 3.5v12M7 11l5 5 5-5"/><path d="M4.5 20h15"/>',
  upload: '<path d="M4.5 4h15"/><path d="M12 20.5v-12M7 13l5-5 5 5"/>',
  uploadOff: '<path d="M4.5 4h15"/><path d="M12 20.5v-12M7 13l5-5 5 5"/><path d="M3.5 3.5l17 17"/>',
  check: '<path d="M4.5 12.5l5 5 10-11"/>',
  alert: '<path d="M12 3.5L2.5 20h19z"/><path d="M12 10v4.5"/><path d="M12 17.5v.01"/>',
  folder:
    '<path d="M3 6.5a1.5 1.5 0 0 1 1.5-1.5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18z"/>',
  tag: '<path d="M3.5 12.5V4h8.5l8.5 8.5-8.5 8.5z"/><circle cx="8" cy="8.5" r="1.3"/>',
  x: '<path d="M6 6l12 12M18 6L6 18"/>',
  file: '<path d="M6 3h8l4.5 4.5V21H6z"/><path d="M14 3v4.5h4.5"/>',
  refresh: '<path d="M20 12a8 8 0 1 1-2.3-5.7"/><path d="M20 4.5V9h-4.5"/>',
  spinner: '<path d="M12 3a9 9 0 1 1-9 9"/>',
  copy: '<rect x="8.5" y="8.5" width="12" height="12" rx="2"/><path d="M15.5 5.5V4a.5.5 0 0 0-.5-.5H4a.5.5 0 0 0-.5.5v11a.5.5 0 0 0 .5.5h1.5"/>',
  chevronUp: '<path d="M6 15l6-6 6 6"/>',
  chevronDown: '<path d="M6 9l6 6 6-6"/>',
  layers: '<path d="M12 3l9 4.5-9 4.5-9-4.5z"/><path d="M3 12l9 4.5 9-4.5"/><path d="M3 16.5L12 21l9-4.5"/>',
  zap: '<path d="M13 2.5L4.5 13.5H12l-1 8 8.5-11H12z"/>',
  clock: '<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>',
  circle: '<circle cx="12" cy="12" r="8.5"/>',
  moreDots: '<path d="M5.5 12h.01M12 12h.01M18.5 12h.01" stroke-width="3"/>',
  chart: '<path d="M3.5 20.5h17"/><path d="M7 17v-6M12 17V6M17 17v-9"/>',
  rss: '<path d="M5 11a8 8 0 0 1 8 8M5 5a14 14 0 0 1 14 14"/><circle cx="6" cy="18" r="1.3"/>',
  hammer:
    '<path d="M14.5 6.5L19 11l-2 2-4.5-4.5"/><path d="M12.5 8.5l-8.5 8.5a1.5 1.5 0 0 0 2 2l8.5-8.5"/><path d="M14.5 6.5L12 4h4l4 4"/>',
  'edit-rename': '<path d="M15 4.5l4.5 4.5L9 19.5H4.5V15z"/><path d="M13 20.5h7"/>',
  'panel-bottom': '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 14.5h18"/>',
  'panel-left': '<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M9.5 4v16"/>',
  broom: '<path d="M19.5 3.5l-7 7"/><path d="M9.5 9.5l5 5-2 6.5c-4-1-7.5-3.5-9-7.5z"/><path d="M7 17l2.5-2.5"/>',
  configure:
    '<circle cx="12" cy="12" r="3"/><path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1"/><circle cx="12" cy="12" r="6.5"/>',
};

export function glyph(name: string): string {
  return Object.hasOwn(GLYPHS, name) ? GLYPHS[name] : GLYPHS.circle;
}

/** Id of a glyph's symbol in the sprite; an unknown name draws `circle`. */
export function glyph_id(name: string): string {
  return `kivo-glyph-${Object.hasOwn(GLYPHS, name) ? name : 'circle'}`;
}
