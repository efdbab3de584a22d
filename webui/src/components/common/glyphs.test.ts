import { describe, expect, it } from 'vitest';
import { GLYPHS, glyph, glyph_id } from './glyphs';

// Drawing elements with plain attribute values: markup that goes into the page as it is.
const DRAWING = /^(<(path|circle|rect|line|polyline|polygon|ellipse)(\s+[a-z-]+="[^"<>&]*")*\s*\/>)+$/;

describe('glyphs', () => {
  it('are drawing elements only', () => {
    for (const [name, markup] of Object.entries(GLYPHS)) expect(markup, name).toMatch(DRAWING);
  });

  it('draws circle for an unknown name', () => {
    expect(glyph('no-such-icon')).toBe(GLYPHS.circle);
    expect(glyph('toString')).toBe(GLYPHS.circle);
    expect(glyph_id('toString')).toBe('kivo-glyph-circle');
    expect(glyph_id('edit-rename')).toBe('kivo-glyph-edit-rename');
  });
});
