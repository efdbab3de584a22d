import { describe, expect, it } from 'vitest';
import { GLYPHS, glyph, glyph_id } from './glyphs';

describe('glyphs', () => {
  it('holds the 35 named glyphs and draws circle for an unknown name', () => {
    expect(Object.keys(GLYPHS)).toHaveLength(35);
    expect(glyph('no-such-icon')).toBe(GLYPHS.circle);
    expect(glyph('toString')).toBe(GLYPHS.circle);
    expect(glyph_id('toString')).toBe('kivo-glyph-circle');
    expect(glyph_id('edit-rename')).toBe('kivo-glyph-edit-rename');
  });
});
