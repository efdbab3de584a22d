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
