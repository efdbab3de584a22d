// One row of the torrent list, built once and updated in place: a sync writes only the cells whose
// text, class or attribute changed. Every cell is always there; hidden columns are hidden by the
// table's style. Texts from outside (names) are written as text, never as markup.
import { icon_element, set_icon } from '../common/icon_dom';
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

const CELL = 'px-2 py-1';
const NUMBER = `${CELL} text-right tabular-nums`;

function cell(row: HTMLTableRowElement, column: string, cls: string): HTMLTableCellElement {
  const td = document.createElement('td');
  td.className = cls;
  td.setAttribute('role', 'gridcell');
  td.dataset.c = column;
  row.appendChild(td);
  return td;
}

/** A text node whose writes are skipped when the text is unchanged. */
class Text {
  readonly node = document.createTextNode('');
  set(text: string): void {
    if (this.node.data !== text) this.node.data = text;
  }
}

function set_class(el: Element, cls: string): void {
  if (el.getAttribute('class') !== cls) el.setAttribute('class', cls);
}

function set_attr(el: Element, name: string, value: string): void {
  if (el.getAttribute(name) !== value) el.setAttribute(name, value);
}

const speed_class = (v: number, colour: string) => `${NUMBER} ${v > 0 ? colour : 'text-faint'}`;

export class RowView {
  readonly el = document.createElement('tr');
  /** The record last shown and the texts it was shown with: an unchanged pair needs no update. */
  torrent: RowTorrent | null = null;
  texts: RowTexts | null = null;
  #selected: boolean | null = null;

  #name: HTMLTableCellElement;
  #name_text = new Text();
  #upload_off: HTMLSpanElement;
  #size = new Text();
  #bar: HTMLDivElement;
  #percent = new Text();
  #state_icon: SVGSVGElement;
  #state_text = new Text();
  #seeds = new Text();
  #complete = new Text();
  #availability: HTMLTableCellElement;
  #availability_text = new Text();
  #dl: HTMLTableCellElement;
  #dl_text = new Text();
  #up: HTMLTableCellElement;
  #up_text = new Text();
  #eta = new Text();
  #ratio = new Text();

  constructor(hash: string) {
    const row = this.el;
    row.setAttribute('role', 'row');
    row.dataset.hash = hash;

    this.#name = cell(row, 'name', `${CELL} font-semibold`);
    this.#name.dataset.field = 'name';
    this.#name.appendChild(icon_element('pause', 11, 'stopped-glyph mr-1 align-[-1px] text-faint'));
    this.#upload_off = document.createElement('span');
    this.#upload_off.appendChild(icon_element('uploadOff', 11, 'mr-1 align-[-1px] text-faint'));
    this.#name.append(this.#upload_off, this.#name_text.node);

    cell(row, 'size', `${CELL} text-right text-muted`).appendChild(this.#size.node);

    const progress = cell(row, 'progress', CELL);
    const line = document.createElement('div');
    line.className = 'flex items-center gap-1.5';
    const track = document.createElement('div');
    track.className = 'h-1.5 flex-1 overflow-hidden rounded-full bg-raised';
    this.#bar = document.createElement('div');
    this.#bar.className = 'bar-fill h-full origin-left rounded-full transition-transform duration-500';
    track.appendChild(this.#bar);
    const percent = document.createElement('span');
    percent.className = 'w-9 text-right text-muted tabular-nums';
    percent.appendChild(this.#percent.node);
    line.append(track, percent);
    progress.appendChild(line);

    const state = cell(row, 'state', CELL);
    this.#state_icon = icon_element('circle', 12, 'mr-1 align-[-2px]');
    state.append(this.#state_icon, this.#state_text.node);

    const seeds = cell(row, 'num_seeds', NUMBER);
    const complete = document.createElement('span');
    complete.className = 'text-faint';
    complete.appendChild(this.#complete.node);
    seeds.append(this.#seeds.node, complete);

    this.#availability = cell(row, 'availability', NUMBER);
    this.#availability.appendChild(this.#availability_text.node);
    this.#dl = cell(row, 'dlspeed', NUMBER);
    this.#dl.appendChild(this.#dl_text.node);
    this.#up = cell(row, 'upspeed', NUMBER);
    this.#up.appendChild(this.#up_text.node);
    cell(row, 'eta', NUMBER).appendChild(this.#eta.node);
    cell(row, 'ratio', NUMBER).appendChild(this.#ratio.node);

    const filler = document.createElement('td');
    filler.setAttribute('aria-hidden', 'true');
    row.appendChild(filler);
  }

  /** Shows `torrent`; nothing is written when the record and the texts are the ones shown. */
  update(torrent: RowTorrent, texts: RowTexts): void {
    if (this.torrent === torrent && this.texts === texts) return;
    this.torrent = torrent;
    this.texts = texts;
    const row = this.el;
    const display = state_display(torrent.state);
    set_attr(row, 'data-state', torrent.state ?? '');
    set_attr(row, 'data-look', display.key);
    set_attr(row, 'title', texts.t('file.openHint'));

    const name = torrent.name ?? '';
    set_attr(this.#name, 'title', name);
    this.#name_text.set(name);
    set_class(this.#upload_off, torrent.upload_disabled ? '' : 'hidden');
    set_attr(this.#upload_off, 'title', texts.t('torrent.uploadDisabled'));

    this.#size.set(format_size(torrent.size));
    const pct = Math.round((torrent.progress ?? 0) * 100);
    const transform = `scaleX(${pct / 100})`;
    if (this.#bar.style.transform !== transform) this.#bar.style.transform = transform;
    this.#percent.set(`${pct}%`);

    if (this.#state_icon.dataset.icon !== display.icon) set_icon(this.#state_icon, display.icon);
    this.#state_text.set(texts.t(display.label));

    this.#seeds.set(String(torrent.num_seeds ?? 0));
    this.#complete.set(`/${torrent.num_complete ?? ''}`);

    const availability = torrent.availability ?? 0;
    set_class(this.#availability, `${NUMBER} ${availability > 0 ? (availability >= 1 ? 'text-ok' : 'text-warn') : 'text-faint'}`);
    set_attr(this.#availability, 'title', texts.t('col.availabilityHint'));
    this.#availability_text.set(availability > 0 ? availability.toFixed(2) : '—');

    const dl = torrent.dlspeed ?? 0;
    set_class(this.#dl, speed_class(dl, 'text-ok'));
    this.#dl_text.set(dl > 0 ? format_speed(dl) : '—');
    const up = torrent.upspeed ?? 0;
    set_class(this.#up, speed_class(up, 'text-info'));
    this.#up_text.set(up > 0 ? format_speed(up) : '—');

    this.#eta.set(format_eta(torrent.eta ?? -1));
    this.#ratio.set(format_ratio(torrent.ratio ?? 0));
  }

  select(selected: boolean): void {
    if (this.#selected === selected) return;
    this.#selected = selected;
    this.el.className = `cursor-default ${selected ? 'bg-accent/15' : 'hover:bg-accent/5'}`;
    this.el.dataset.selected = String(selected);
  }
}
