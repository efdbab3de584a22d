// Every text colour of every theme on every surface it is drawn on, measured as WCAG 2.1 contrast.
import Color from 'colorjs.io';
import { describe, expect, it } from 'vitest';
import { STATE_DISPLAY, state_display, state_look_css } from '../components/list/state_display';
import { THEMES, THEME_CSS_VARS, type ThemeColors, type ThemeRole } from './themes';

const TEXT = 4.5;
const BOUNDARY = 3;

const BACKGROUNDS: ThemeRole[] = ['bgBase', 'bgSurface', 'bgRaised', 'bgOverlay'];
const TEXTS: ThemeRole[] = ['text', 'textMuted', 'textFaint', 'accent', 'ok', 'warn', 'err', 'info'];
/** Texts on a tint of their own colour, at the strongest tint they are drawn on: the chosen filter,
 *  tab and section, chips, error boxes, the PRO badge. */
const TINTED: Partial<Record<ThemeRole, number>> = { accent: 0.2, warn: 0.15, err: 0.1 };
/** Icons on a tint of their own colour: the dialogs' head icons, the remove buttons. */
const ICON_TINTED: Partial<Record<ThemeRole, number>> = { accent: 0.15, err: 0.15 };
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
      for (const [fg, alpha] of Object.entries(ICON_TINTED) as [ThemeRole, number][]) {
        out.push({ fg, bg: [{ role: base }, { role: fg, alpha }], min: BOUNDARY });
      }
    }
    // Focus rings, checked boxes, progress bars, the active section's mark, the fields' edge.
    for (const edge of ['accent', 'textFaint'] as ThemeRole[])
      out.push({ fg: edge, bg: [{ role: base }], min: BOUNDARY });
  }
  // Labels of filled buttons: the primary, the destructive and the warning one.
  for (const fill of ['accent', 'err', 'warn'] as ThemeRole[])
    out.push({ fg: 'accentFg', bg: [{ role: fill }], min: TEXT });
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

// The torrent list's rows, measured from the rules the list draws them with.

const ROLE_OF_VAR = Object.fromEntries(Object.entries(THEME_CSS_VARS).map(([role, v]) => [v, role as ThemeRole]));

/** The declarations of each rule of a generated stylesheet, by selector. */
function declarations(css: string): Map<string, Map<string, string>> {
  const out = new Map<string, Map<string, string>>();
  for (const [, selectors, body] of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    for (const selector of selectors.split(',').map((s) => s.trim())) {
      const decls = out.get(selector) ?? new Map<string, string>();
      for (const d of body.split(';')) {
        const at = d.indexOf(':');
        if (at > 0) decls.set(d.slice(0, at).trim(), d.slice(at + 1).trim());
      }
      out.set(selector, decls);
    }
  }
  return out;
}

const role_of = (value: string | undefined, fallback: ThemeRole): ThemeRole => {
  if (value === undefined) return fallback;
  const role = ROLE_OF_VAR[/^var\((--[\w-]+)\)$/.exec(value)?.[1] ?? ''];
  if (!role) throw new Error(`not a colour role: ${value}`);
  return role;
};

/** A background of the form the list's tints take, a role mixed with transparency; none without one. */
function tint_of(value: string | undefined): Layer[] {
  if (value === undefined) return [];
  const m = /^color-mix\(in \w+, ?var\((--[\w-]+)\) ([\d.]+)%, ?transparent\)$/.exec(value);
  if (!m) throw new Error(`not a tint: ${value}`);
  return [{ role: ROLE_OF_VAR[m[1]], alpha: Number(m[2]) / 100 }];
}

interface RowLook {
  key: string;
  /** The colour of the row's own texts (the name, the seeds, ETA and ratio). */
  text: ThemeRole;
  state: ThemeRole;
  /** The status icon's colour. */
  glyph: ThemeRole;
  bar: ThemeRole;
  opacity: number;
  barOpacity: number;
}

const SCOPE = '.t';
const CSS = declarations(state_look_css(SCOPE));
const rule = (selector: string) => CSS.get(`${SCOPE} ${selector}`) ?? new Map<string, string>();
const opacity = (value: string | undefined) => (value === undefined ? 1 : Number(value));

const LOOKS: RowLook[] = [...new Set([...Object.values(STATE_DISPLAY), state_display('no such state')])].map((d) => {
  const row = `tr[data-look="${d.key}"]`;
  return {
    key: d.key,
    text: role_of(rule(row).get('color'), 'text'),
    state: role_of(rule(`${row} td[data-c="state"]`).get('color'), 'text'),
    glyph: role_of(rule(`${row} td[data-c="state"]::before`).get('background-color'), 'text'),
    bar: role_of(rule(`${row} .bar::before`).get('background-color'), 'text'),
    opacity: opacity(rule(row).get('opacity')),
    barOpacity: opacity(rule(`${row} .bar::before`).get('opacity')),
  };
});

/** The row backgrounds: the list's own, the stripe, the hovered and the selected row. */
const ROW_BACKGROUNDS: Record<string, Layer[]> = {
  plain: [{ role: 'bgBase' }],
  striped: [{ role: 'bgBase' }, ...tint_of(rule('tbody tr:nth-child(even)').get('background-color'))],
  hovered: [{ role: 'bgBase' }, ...tint_of(rule('tbody tr[data-selected="false"]:hover').get('background-color'))],
  selected: [{ role: 'bgBase' }, ...tint_of(rule('tbody tr[data-selected="true"]').get('background-color'))],
};

/** Texts whose colour the cells choose whatever the state: sizes, "—", speeds and availability. */
const CELL_TEXTS: ThemeRole[] = ['textMuted', 'textFaint', 'ok', 'warn', 'info'];
/** The colour a selected row's texts take instead, when it names one. */
const SELECTED_TEXT = rule('tbody tr[data-selected="true"] td[data-c]').get('color');
/** Glyphs, bars and the focus ring, against what is next to them (WCAG's non-text contrast). */
const PARTS = 3;
/** The pause and upload-off glyphs before the name. */
const NAME_GLYPH: ThemeRole = 'textFaint';

/** What a row shows on `bg`, composited as the page draws it: the row's opacity takes its background too. */
function row_pixels(colors: ThemeColors, look: RowLook, bg: Layer[]) {
  const page = composite(colors, bg.slice(0, 1));
  const row_bg = composite(colors, bg);
  const shown = (c: Color) => page.mix(c, look.opacity, { space: 'srgb' });
  const track = new Color(colors.bgRaised);
  return {
    bg: shown(row_bg),
    text: (role: ThemeRole) => shown(new Color(colors[role])),
    track: shown(track),
    fill: shown(track.mix(new Color(colors[look.bar]), look.barOpacity, { space: 'srgb' })),
  };
}

const ratio = (a: Color, b: Color) => a.contrast(b, 'WCAG21');

/** OKLab distance: how far apart two backgrounds look (about 0.02 is the least an eye tells apart). */
const apart = (a: Color, b: Color) => a.deltaE(b, 'OK');
const SELECTED_APART = 0.09;

describe('row contrast', () => {
  for (const theme of THEMES) {
    it(`${theme.id}: every text of a row meets ${TEXT}:1 and its bar and focus ring ${PARTS}:1, in every state and on every row background`, () => {
      const failing: string[] = [];
      for (const look of LOOKS) {
        for (const [name, bg] of Object.entries(ROW_BACKGROUNDS)) {
          const px = row_pixels(theme.colors, look, bg);
          const where = `${look.key} row, ${name}`;
          const texts =
            name === 'selected' && SELECTED_TEXT
              ? [role_of(SELECTED_TEXT, 'text')]
              : [look.text, look.state, ...CELL_TEXTS];
          for (const role of new Set(texts)) {
            const r = ratio(px.text(role), px.bg);
            if (r < TEXT) failing.push(`${where}: ${role} text at ${r.toFixed(2)}`);
          }
          for (const role of new Set([look.glyph, NAME_GLYPH])) {
            const r = ratio(px.text(role), px.bg);
            if (r < PARTS) failing.push(`${where}: ${role} glyph at ${r.toFixed(2)}`);
          }
          for (const [against, color] of [
            ['its track', px.track],
            ['the row', px.bg],
          ] as const) {
            const r = ratio(px.fill, color);
            if (r < PARTS) failing.push(`${where}: ${look.bar} bar on ${against} at ${r.toFixed(2)}`);
          }
          const ring = ratio(px.text('accent'), px.bg);
          if (ring < PARTS) failing.push(`${where}: focus ring at ${ring.toFixed(2)}`);
        }
      }
      expect(failing).toEqual([]);
    });

    it(`${theme.id}: the selected row stands apart from the plain, the striped and the hovered row`, () => {
      const bg = Object.fromEntries(
        Object.entries(ROW_BACKGROUNDS).map(([k, layers]) => [k, composite(theme.colors, layers)]),
      );
      const distances: Record<string, [number, number]> = {
        'selected / plain': [apart(bg.selected, bg.plain), SELECTED_APART],
        'selected / striped': [apart(bg.selected, bg.striped), SELECTED_APART],
        'selected / hovered': [apart(bg.selected, bg.hovered), (SELECTED_APART * 2) / 3],
        // A hovered row shows that it is.
        'hovered / plain': [apart(bg.hovered, bg.plain), 0.03],
        'hovered / striped': [apart(bg.hovered, bg.striped), 0.02],
      };
      const failing = Object.entries(distances)
        .filter(([, [d, min]]) => d < min)
        .map(([pair, [d, min]]) => `${pair}: ${d.toFixed(3)} < ${min}`);
      expect(failing).toEqual([]);
    });
  }
});

/** A destructive fill reads as red: a hue between magenta-red and orange-red, and a clear colour
 *  (more than twice as colourful as a pale pink that reads as a neutral or disabled button). */
const RED_HUES = [345, 40];
const RED_CHROMA = 0.09;

describe('destructive buttons', () => {
  for (const theme of THEMES) {
    it(`${theme.id}: the destructive fill is a clear red`, () => {
      const [l, c, h] = new Color(theme.colors.err).to('oklch').coords.map((v) => v ?? 0);
      const red = h >= RED_HUES[0] || h <= RED_HUES[1];
      expect(
        { red, clear: c >= RED_CHROMA },
        `err ${theme.colors.err}: L ${l.toFixed(2)} C ${c.toFixed(3)} h ${h.toFixed(0)}`,
      ).toEqual({ red: true, clear: true });
    });
  }
});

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
    expect(
      composite({ bgBase: '#ffffff', accent: '#000000' } as ThemeColors, [
        { role: 'bgBase' },
        { role: 'accent', alpha: 0.5 },
      ])
        .to('srgb')
        .toString({ format: 'hex' }),
    ).toBe('#808080');
  });
});
