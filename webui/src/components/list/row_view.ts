// One row of the torrent list, built once and updated in place: a sync writes only the cells whose
// text, class or attribute changed. Every cell is always there; hidden columns are hidden by the
// table's style. Texts from outside (names) are written as text, never as markup.
import { glyph_path, icon_element, inline_glyph } from '../common/icon_dom';
import { format_eta, format_ratio, format_size, format_speed } from './format';
import { state_display } from './state_display';

export interface RowTorrent {
  hash: string;
  name?: string;
  size?: number;
  progress?: number;
  state?: string;
  num_seeds?: number;
  num_complete?: number;
  availability?: number;
  dlspeed?: number;
  upspeed?: number;
  eta?: number;
  ratio?: number;
  upload_disabled?: boolean;
}

/** The translated texts a row shows. */
export interface RowTexts {
  t(key: string): string;
}

// Compact mode sets 0.28rem above and below every cell (app.css): the normal rows keep more.
const CELL = 'px-2 py-1.5';
const NUMBER = `${CELL} text-right tabular-nums`;

function cell(row: HTMLTableRowElement, column: string, cls: string): HTMLTableCellElement {
  const td = document.createElement('td');
  td.className = cls;
  td.setAttribute('role', 'gridcell');
  td.dataset.c = column;
  row.appendChild(td);
  return td;
}

const element = (tag: string, cls: string, ...children: Node[]) => {
  const el = document.createElement(tag);
  el.className = cls;
  el.append(...children);
  return el;
};
const text_node = (text = '') => document.createTextNode(text);

// What a copy of the built row already shows, before its torrent's values are written: those of a
// torrent with nothing going on, so that such a row writes none of them.
const FAINT = `${NUMBER} text-faint`;
const BUILT = {
  percent: '0%',
  seeds: '0',
  complete: '/0',
  none: '—',
  eta: format_eta(-1),
  ratio: format_ratio(0),
} as const;

// Every row is a copy of one built row: a deep clone is much cheaper than building each node.
// The status icon is one path whose data follows the state; the pause glyph of stopped looks is
// drawn by the table's style rules. The built row carries the texts of the language last shown.
let template: HTMLTableRowElement | null = null;
let template_texts: RowTexts | null = null;
function row_template(texts: RowTexts): HTMLTableRowElement {
  if (!template) {
    const row = document.createElement('tr');
    row.setAttribute('role', 'row');
    row.className = 'cursor-default hover:bg-accent/5';
    row.dataset.selected = 'false';
    const name = cell(row, 'name', `${CELL} font-semibold`);
    name.dataset.field = 'name';
    name.append(text_node());
    cell(row, 'size', `${CELL} text-right text-muted`).append(text_node());
    const bar = element('div', 'bar-fill h-full origin-left rounded-full transition-transform duration-500');
    bar.style.transform = 'scaleX(0)';
    cell(row, 'progress', CELL).append(
      element('div', 'h-1.5 flex-1 overflow-hidden rounded-full bg-raised', bar),
      element('span', 'w-9 text-right text-muted tabular-nums', text_node(BUILT.percent)),
    );
    cell(row, 'state', CELL).append(inline_glyph('', 12, 'state-icon'), text_node());
    cell(row, 'num_seeds', NUMBER).append(text_node(BUILT.seeds), element('span', 'text-faint', text_node(BUILT.complete)));
    for (const column of ['availability', 'dlspeed', 'upspeed']) cell(row, column, FAINT).append(text_node(BUILT.none));
    cell(row, 'eta', NUMBER).append(text_node(BUILT.eta));
    cell(row, 'ratio', NUMBER).append(text_node(BUILT.ratio));
    const filler = document.createElement('td');
    filler.setAttribute('aria-hidden', 'true');
    row.appendChild(filler);
    template = row;
  }
  if (template_texts !== texts) {
    template_texts = texts;
    template.title = texts.t('file.openHint');
    (template.querySelector('[data-c="availability"]') as HTMLElement).title = texts.t('col.availabilityHint');
  }
  return template;
}

/** A text node whose writes are skipped when the text is unchanged (compared in script, not read back). */
class Text {
  #text: string;
  constructor(
    readonly node: globalThis.Text,
    shown = '',
  ) {
    this.#text = shown;
  }
  set(text: string): void {
    if (this.#text === text) return;
    this.#text = text;
    this.node.data = text;
  }
}

/** An attribute of one element, written only when its value changes. */
class Attr {
  #value: string | null;
  constructor(
    private readonly el: Element,
    private readonly name: string,
    shown: string | null = null,
  ) {
    this.#value = shown;
  }
  set(value: string): void {
    if (this.#value === value) return;
    this.#value = value;
    this.el.setAttribute(this.name, value);
  }
}

// The fields a row shows: a new record that differs from the shown one only in others (a limit,
// a category) leaves the row as it is.
const SHOWN_FIELDS = [
  'name', 'size', 'progress', 'state', 'num_seeds', 'num_complete',
  'availability', 'dlspeed', 'upspeed', 'eta', 'ratio', 'upload_disabled',
] as const satisfies readonly (keyof RowTorrent)[];

function shows_same(a: RowTorrent, b: RowTorrent): boolean {
  for (const field of SHOWN_FIELDS) if (a[field] !== b[field]) return false;
  return true;
}

const speed_class = (v: number, colour: string) => `${NUMBER} ${v > 0 ? colour : 'text-faint'}`;

export class RowView {
  readonly el: HTMLTableRowElement;
  /** The record last shown and the texts it was shown with: an unchanged pair needs no update. */
  torrent: RowTorrent | null = null;
  texts: RowTexts | null = null;
  #selected = false;

  #row_state: Attr;
  #row_look: Attr;
  #row_title: Attr;
  #name: HTMLElement;
  #name_title: Attr;
  #name_text: Text;
  // Built the first time the torrent has upload off.
  #upload_off: HTMLSpanElement | null = null;
  #size: Text;
  #bar: HTMLElement;
  #bar_scale = 0;
  #percent: Text;
  #state_text: Text;
  #state_icon: Attr;
  #seeds: Text;
  #complete: Text;
  #availability_class: Attr;
  #availability_title: Attr;
  #availability_text: Text;
  #dl_class: Attr;
  #dl_text: Text;
  #up_class: Attr;
  #up_text: Text;
  #eta: Text;
  #ratio: Text;

  constructor(hash: string, texts: RowTexts) {
    const row = (this.el = row_template(texts).cloneNode(true) as HTMLTableRowElement);
    row.setAttribute('data-hash', hash);
    this.#row_state = new Attr(row, 'data-state');
    this.#row_look = new Attr(row, 'data-look');
    this.#row_title = new Attr(row, 'title', texts.t('file.openHint'));
    const next = (el: Element) => el.nextElementSibling as HTMLElement;
    const name = row.firstElementChild as HTMLElement;
    const size = next(name);
    const progress = next(size);
    const state = next(progress);
    const seeds = next(state);
    const availability = next(seeds);
    const dl = next(availability);
    const up = next(dl);
    const eta = next(up);
    const ratio = next(eta);
    const text = (el: Node, shown?: string) => new Text(el.firstChild as globalThis.Text, shown);
    this.#name = name;
    this.#name_title = new Attr(name, 'title');
    this.#name_text = text(name);
    this.#size = text(size);
    const track = progress.firstElementChild!;
    this.#bar = track.firstElementChild as HTMLElement;
    this.#percent = text(track.nextElementSibling!, BUILT.percent);
    this.#state_text = new Text(state.lastChild as globalThis.Text);
    this.#state_icon = new Attr(state.firstChild!.firstChild as Element, 'd');
    this.#seeds = text(seeds, BUILT.seeds);
    this.#complete = text(seeds.lastChild!, BUILT.complete);
    this.#availability_text = text(availability, BUILT.none);
    this.#availability_class = new Attr(availability, 'class', FAINT);
    this.#availability_title = new Attr(availability, 'title', texts.t('col.availabilityHint'));
    this.#dl_text = text(dl, BUILT.none);
    this.#dl_class = new Attr(dl, 'class', FAINT);
    this.#up_text = text(up, BUILT.none);
    this.#up_class = new Attr(up, 'class', FAINT);
    this.#eta = text(eta, BUILT.eta);
    this.#ratio = text(ratio, BUILT.ratio);
  }

  /** Shows `torrent`; nothing is written or formatted when the texts and the shown fields are the ones shown. */
  update(torrent: RowTorrent, texts: RowTexts): void {
    if (this.texts === texts && (this.torrent === torrent || (this.torrent !== null && shows_same(this.torrent, torrent)))) {
      this.torrent = torrent;
      return;
    }
    this.torrent = torrent;
    this.texts = texts;
    const display = state_display(torrent.state);
    this.#row_state.set(torrent.state ?? '');
    this.#row_look.set(display.key);
    this.#row_title.set(texts.t('file.openHint'));

    const name = torrent.name ?? '';
    this.#name_title.set(name);
    this.#name_text.set(name);
    this.#show_upload_off(torrent.upload_disabled === true, texts);

    this.#size.set(format_size(torrent.size));
    const pct = Math.round((torrent.progress ?? 0) * 100);
    if (this.#bar_scale !== pct) {
      this.#bar_scale = pct;
      this.#bar.style.transform = `scaleX(${pct / 100})`;
    }
    this.#percent.set(`${pct}%`);

    this.#state_text.set(texts.t(display.label));
    this.#state_icon.set(glyph_path(display.icon));

    this.#seeds.set(String(torrent.num_seeds ?? 0));
    this.#complete.set(`/${torrent.num_complete ?? ''}`);

    const availability = torrent.availability ?? 0;
    this.#availability_class.set(`${NUMBER} ${availability > 0 ? (availability >= 1 ? 'text-ok' : 'text-warn') : 'text-faint'}`);
    this.#availability_title.set(texts.t('col.availabilityHint'));
    this.#availability_text.set(availability > 0 ? availability.toFixed(2) : '—');

    const dl = torrent.dlspeed ?? 0;
    this.#dl_class.set(speed_class(dl, 'text-ok'));
    this.#dl_text.set(dl > 0 ? format_speed(dl) : '—');
    const up = torrent.upspeed ?? 0;
    this.#up_class.set(speed_class(up, 'text-info'));
    this.#up_text.set(up > 0 ? format_speed(up) : '—');

    this.#eta.set(format_eta(torrent.eta ?? -1));
    this.#ratio.set(format_ratio(torrent.ratio ?? 0));
  }

  #show_upload_off(off: boolean, texts: RowTexts): void {
    if (!off && this.#upload_off === null) return;
    if (this.#upload_off === null) {
      this.#upload_off = document.createElement('span');
      this.#upload_off.appendChild(icon_element('uploadOff', 11, 'mr-1 align-[-1px] text-faint'));
      this.#name.insertBefore(this.#upload_off, this.#name_text.node);
    }
    const cls = off ? '' : 'hidden';
    if (this.#upload_off.className !== cls) this.#upload_off.className = cls;
    const title = texts.t('torrent.uploadDisabled');
    if (this.#upload_off.title !== title) this.#upload_off.title = title;
  }

  select(selected: boolean): void {
    if (this.#selected === selected) return;
    this.#selected = selected;
    this.el.className = `cursor-default ${selected ? 'bg-accent/15' : 'hover:bg-accent/5'}`;
    this.el.dataset.selected = String(selected);
  }
}
