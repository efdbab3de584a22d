// Every text colour of every theme on every surface it is drawn on, measured as WCAG 2.1 contrast.
import Color from 'colorjs.io';
import { describe, expect, it } from 'vitest';
import { THEMES, type ThemeColors, type ThemeRole } from './themes';

const TEXT = 4.5;
const BOUNDARY = 3;

const BACKGROUNDS: ThemeRole[] = ['bgBase', 'bgSurface', 'bgRaised', 'bgOverlay'];
const TEXTS: ThemeRole[] = ['text', 'textMuted', 'textFaint', 'accent', 'ok', 'warn', 'err', 'info'];
/** Texts on a tint of their own colour, at the strongest tint they are drawn on: the chosen filter,
 *  tab and section, chips, error boxes, the PRO badge. */
const TINTED: Partial<Record<ThemeRole, number>> = { accent: 0.2, warn: 0.15, err: 0.15 };
/** Tints lie on the page, a panel or a dialog, never on a raised control. */
const TINT_GROUNDS: ThemeRole[] = ['bgBase', 'bgSurface', 'bgOverlay'];

type Layer = { role: ThemeRole; alpha?: number };
interface Pair {
  fg: ThemeRole;
  /** Bottom first; a layer with `alpha` is drawn over the ones below it. */
  bg: Layer[];
  min: number;
}

function pairs(): Pair[] {
  const out: Pair[] = [];
  for (const base of BACKGROUNDS) {
    for (const fg of TEXTS) out.push({ fg, bg: [{ role: base }], min: TEXT });
    if (TINT_GROUNDS.includes(base)) {
      for (const [fg, alpha] of Object.entries(TINTED) as [ThemeRole, number][]) {
        out.push({ fg, bg: [{ role: base }, { role: fg, alpha }], min: TEXT });
      }
      // The selected rows.
      for (const fg of ['text', 'textMuted', 'textFaint'] as ThemeRole[]) {
        out.push({ fg, bg: [{ role: base }, { role: 'accent', alpha: 0.15 }], min: TEXT });
      }
    }
    // Focus rings, checked boxes, progress bars, the active section's mark, the fields' edge.
    for (const edge of ['accent', 'textFaint'] as ThemeRole[]) out.push({ fg: edge, bg: [{ role: base }], min: BOUNDARY });
  }
  // Labels of filled buttons: the primary, the destructive and the warning one.
  for (const fill of ['accent', 'err', 'warn'] as ThemeRole[]) out.push({ fg: 'accentFg', bg: [{ role: fill }], min: TEXT });
  return out;
}

function composite(colors: ThemeColors, layers: Layer[]): Color {
  let under = new Color(colors[layers[0].role]);
  for (const { role, alpha = 1 } of layers.slice(1)) {
    under = under.mix(new Color(colors[role]), alpha, { space: 'srgb' });
  }
  return under;
}

const describe_bg = (bg: Layer[]) => bg.map((l) => (l.alpha ? `${l.role}/${l.alpha * 100}` : l.role)).join(' + ');

describe('theme contrast', () => {
  for (const theme of THEMES) {
    it(`${theme.id}: every text meets ${TEXT}:1 and every boundary ${BOUNDARY}:1`, () => {
      const failing = pairs()
        .map((p) => ({ ...p, ratio: new Color(theme.colors[p.fg]).contrast(composite(theme.colors, p.bg), 'WCAG21') }))
        .filter((p) => p.ratio < p.min)
        .map((p) => `${p.fg} on ${describe_bg(p.bg)}: ${p.ratio.toFixed(2)} < ${p.min}`);
      expect(failing).toEqual([]);
    });
  }

  it('measures as WCAG 2.1 does', () => {
    const ratio = (a: string, b: string) => new Color(a).contrast(new Color(b), 'WCAG21');
    expect(ratio('#000000', '#ffffff')).toBeCloseTo(21, 5);
    expect(ratio('#777777', '#ffffff')).toBeCloseTo(4.48, 2);
    expect(composite({ bgBase: '#ffffff', accent: '#000000' } as ThemeColors, [{ role: 'bgBase' }, { role: 'accent', alpha: 0.5 }]).to('srgb').toString({ format: 'hex' })).toBe('#808080');
  });
});
