// One row of the torrent list, built once and updated in place: a sync writes only the cells whose
// text, class or attribute changed. Every cell is always there; hidden columns are hidden by the
// table's style. Texts from outside (names) are written as text, never as markup.
import { icon_element } from '../common/icon_dom';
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

/** A text node whose writes are skipped when the text is unchanged (compared in script, not read back). */
class Text {
  readonly node = document.createTextNode('');
  #text = '';
  set(text: string): void {
    if (this.#text === text) return;
    this.#text = text;
    this.node.data = text;
  }
}

/** An attribute of one element, written only when its value changes. */
class Attr {
  #value: string | null = null;
  constructor(
    private readonly el: Element,
    private readonly name: string,
  ) {}
  set(value: string): void {
    if (this.#value === value) return;
    this.#value = value;
    this.el.setAttribute(this.name, value);
  }
}

const speed_class = (v: number, colour: string) => `${NUMBER} ${v > 0 ? colour : 'text-faint'}`;

export class RowView {
  readonly el = document.createElement('tr');
  /** The record last shown and the texts it was shown with: an unchanged pair needs no update. */
  torrent: RowTorrent | null = null;
  texts: RowTexts | null = null;
  #selected: boolean | null = null;

  #row_state: Attr;
  #row_look: Attr;
  #row_title: Attr;
  #name_title: Attr;
  #name_text = new Text();
  #name: HTMLTableCellElement;
  // Built the first time the torrent has upload off.
  #upload_off: HTMLSpanElement | null = null;
  #size = new Text();
  #bar: HTMLDivElement;
  #bar_scale = -1;
  #percent = new Text();
  #state_text = new Text();
  #seeds = new Text();
  #complete = new Text();
  #availability_class: Attr;
  #availability_title: Attr;
  #availability_text = new Text();
  #dl_class: Attr;
  #dl_text = new Text();
  #up_class: Attr;
  #up_text = new Text();
  #eta = new Text();
  #ratio = new Text();

  constructor(hash: string) {
    const row = this.el;
    row.setAttribute('role', 'row');
    row.dataset.hash = hash;
    this.#row_state = new Attr(row, 'data-state');
    this.#row_look = new Attr(row, 'data-look');
    this.#row_title = new Attr(row, 'title');

    // The pause glyph of stopped rows and the status icon are drawn by the table's style rules.
    const name = cell(row, 'name', `${CELL} font-semibold`);
    name.dataset.field = 'name';
    this.#name = name;
    this.#name_title = new Attr(name, 'title');
    name.appendChild(this.#name_text.node);

    cell(row, 'size', `${CELL} text-right text-muted`).appendChild(this.#size.node);

    const progress = cell(row, 'progress', CELL);
    const track = document.createElement('div');
    track.className = 'h-1.5 flex-1 overflow-hidden rounded-full bg-raised';
    this.#bar = document.createElement('div');
    this.#bar.className = 'bar-fill h-full origin-left rounded-full transition-transform duration-500';
    track.appendChild(this.#bar);
    const percent = document.createElement('span');
    percent.className = 'w-9 text-right text-muted tabular-nums';
    percent.appendChild(this.#percent.node);
    progress.append(track, percent);

    cell(row, 'state', CELL).appendChild(this.#state_text.node);

    const seeds = cell(row, 'num_seeds', NUMBER);
    const complete = document.createElement('span');
    complete.className = 'text-faint';
    complete.appendChild(this.#complete.node);
    seeds.append(this.#seeds.node, complete);

    const availability = cell(row, 'availability', NUMBER);
    availability.appendChild(this.#availability_text.node);
    this.#availability_class = new Attr(availability, 'class');
    this.#availability_title = new Attr(availability, 'title');
    const dl = cell(row, 'dlspeed', NUMBER);
    dl.appendChild(this.#dl_text.node);
    this.#dl_class = new Attr(dl, 'class');
    const up = cell(row, 'upspeed', NUMBER);
    up.appendChild(this.#up_text.node);
    this.#up_class = new Attr(up, 'class');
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
