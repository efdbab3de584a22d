// Icons as plain DOM, for views that build their elements themselves (the torrent list's rows).
// All glyphs live once in a hidden sprite; each icon only points at its symbol, so changing an
// icon's name is one attribute write rather than new markup.
import { GLYPHS, glyph_id } from './glyphs';

const SVG = 'http://www.w3.org/2000/svg';
let sprite_added = false;

export function ensure_sprite(): void {
  if (sprite_added || typeof document === 'undefined') return;
  sprite_added = true;
  const symbols = Object.entries(GLYPHS)
    .map(([name, body]) => `<symbol id="${glyph_id(name)}" viewBox="0 0 24 24">${body}</symbol>`)
    .join('');
  const holder = document.createElement('div');
  holder.innerHTML = `<svg xmlns="http://www.w3.org/2000/svg" aria-hidden="true" style="position:absolute;width:0;height:0;overflow:hidden" data-glyph-sprite>${symbols}</svg>`;
  document.body.appendChild(holder.firstChild!);
}

/** The same element as the Icon component draws. */
export function icon_element(name: string, size = 14, extra = ''): SVGSVGElement {
  ensure_sprite();
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('class', `inline-block shrink-0 ${extra}`.trim());
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '2');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  svg.appendChild(document.createElementNS(SVG, 'use'));
  set_icon(svg, name);
  return svg;
}

export function set_icon(svg: SVGSVGElement, name: string): void {
  svg.dataset.icon = name;
  svg.firstElementChild!.setAttribute('href', `#${glyph_id(name)}`);
}

/**
 * A glyph as one path: its paths' data joined, circles as two arcs. Drawn with a stroke, the joined
 * path looks the same as the glyph's separate shapes.
 */
const glyph_paths = new Map<string, string>();
export function glyph_path(name: string): string {
  const known = glyph_paths.get(name);
  if (known !== undefined) return known;
  const body = GLYPHS[name] ?? '';
  const parts: string[] = [];
  for (const [, tag, attrs] of body.matchAll(/<(path|circle)\b([^>]*)\/?>/g)) {
    const attr = (key: string) => new RegExp(`\\b${key}="([^"]*)"`).exec(attrs)?.[1] ?? '';
    if (tag === 'path') parts.push(attr('d'));
    else {
      const [cx, cy, r] = [attr('cx'), attr('cy'), attr('r')].map(Number);
      parts.push(`M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`);
    }
  }
  const path = parts.join('');
  glyph_paths.set(name, path);
  return path;
}

/**
 * An icon drawn by one path of its own rather than pointing at the sprite: no shadow tree to build,
 * and another glyph is one write of the path's data. For the list's rows, thousands of which carry one.
 */
export function inline_glyph(name: string, size: number, cls: string): SVGSVGElement {
  const key = `${name} ${size} ${cls}`;
  let built = built_glyphs.get(key);
  if (built === undefined) {
    built = build_inline_glyph(name, size, cls);
    built_glyphs.set(key, built);
  }
  // A deep clone is much cheaper than building the elements again.
  return built.cloneNode(true) as SVGSVGElement;
}

const built_glyphs = new Map<string, SVGSVGElement>();
function build_inline_glyph(name: string, size: number, cls: string): SVGSVGElement {
  const svg = document.createElementNS(SVG, 'svg');
  for (const [attr, value] of [
    ['class', cls],
    ['width', String(size)],
    ['height', String(size)],
    ['viewBox', '0 0 24 24'],
    ['fill', 'none'],
    ['stroke', 'currentColor'],
    ['stroke-width', '2'],
    ['stroke-linecap', 'round'],
    ['stroke-linejoin', 'round'],
    ['aria-hidden', 'true'],
  ]) {
    svg.setAttribute(attr, value);
  }
  const path = document.createElementNS(SVG, 'path');
  if (name) path.setAttribute('d', glyph_path(name));
  svg.appendChild(path);
  return svg;
}
