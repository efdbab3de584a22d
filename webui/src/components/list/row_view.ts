// One row of the torrent list, built once and updated in place: a sync writes only the cells whose
// text, class or attribute changed. Every cell is always there; hidden columns are hidden by the
// table's style. Texts from outside (names) are written as text, never as markup.
//
// A row keeps no reference to its cells: with tens of thousands of rows, a script object for every
// cell would make the page's heap, and every garbage collection, several times larger. A changed row
// finds its cells again by their place, and compares what it would write with what its last record
// showed.
import type { StringKey } from '../../i18n';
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
  t(key: StringKey): string;
}

// Compact mode sets 0.28rem above and below every cell (app.css): the normal rows keep more.
const CELL = 'px-2 py-1.5';
const NUMBER = `${CELL} text-right tabular-nums`;

// The cells in row order.
const NAME = 0;
const SIZE = 1;
const PROGRESS = 2;
const STATE = 3;
const SEEDS = 4;
const AVAILABILITY = 5;
const DL = 6;
const UP = 7;
const ETA = 8;
const RATIO = 9;

type Row = HTMLTableRowElement;
// Walked to rather than indexed: `children` would keep a collection object on every row.
function cell_of(row: Row, index: number): HTMLElement {
  let cell = row.firstElementChild!;
  for (let i = 0; i < index; i++) cell = cell.nextElementSibling!;
  return cell as HTMLElement;
}
const set_text = (el: Node, text: string) => ((el.firstChild as Text).data = text);

/** What one part of a row shows, from the fields it reads, and how it is written. */
interface Part {
  fields: readonly (keyof RowTorrent)[];
  /** True when the texts of the language take part in it. */
  translated?: boolean;
  value(t: RowTorrent, texts: RowTexts): string;
  write(row: Row, value: string, texts: RowTexts): void;
}

const speed_class = (v: number, colour: string) => `${NUMBER} ${v > 0 ? colour : 'text-faint'}`;
const percent = (t: RowTorrent) => Math.round((t.progress ?? 0) * 100);

const PARTS: readonly Part[] = [
  { fields: ['state'], value: (t) => t.state ?? '', write: (row, v) => row.setAttribute('data-state', v) },
  { fields: ['state'], value: (t) => state_display(t.state).key, write: (row, v) => row.setAttribute('data-look', v) },
  { fields: [], translated: true, value: (_t, texts) => texts.t('file.openHint'), write: (row, v) => row.setAttribute('title', v) },
  { fields: ['name'], value: (t) => t.name ?? '', write: (row, v) => cell_of(row, NAME).setAttribute('title', v) },
  // The name's text node is the cell's last child: the upload-off glyph, once built, stands before it.
  { fields: ['name'], value: (t) => t.name ?? '', write: (row, v) => ((cell_of(row, NAME).lastChild as Text).data = v) },
  {
    fields: ['upload_disabled'],
    translated: true,
    value: (t, texts) => (t.upload_disabled === true ? texts.t('torrent.uploadDisabled') : ''),
    write: (row, v) => show_upload_off(cell_of(row, NAME), v),
  },
  { fields: ['size'], value: (t) => format_size(t.size), write: (row, v) => set_text(cell_of(row, SIZE), v) },
  {
    // The bar's fill is drawn by the bar's style from its fraction; the percentage is the cell's text.
    fields: ['progress'],
    value: (t) => String(percent(t)),
    write: (row, v) => {
      const progress = cell_of(row, PROGRESS);
      (progress.firstChild as HTMLElement).style.setProperty('--p', String(Number(v) / 100));
      (progress.lastChild as Text).data = `${v}%`;
    },
  },
  {
    // The status icon is drawn by the table's style from the row's look.
    fields: ['state'],
    translated: true,
    value: (t, texts) => texts.t(state_display(t.state).label),
    write: (row, v) => set_text(cell_of(row, STATE), v),
  },
  { fields: ['num_seeds'], value: (t) => String(t.num_seeds ?? 0), write: (row, v) => set_text(cell_of(row, SEEDS), v) },
  {
    fields: ['num_complete'],
    value: (t) => `/${t.num_complete ?? ''}`,
    write: (row, v) => set_text(cell_of(row, SEEDS).lastChild!, v),
  },
  {
    fields: ['availability'],
    value: (t) => {
      const a = t.availability ?? 0;
      return `${NUMBER} ${a > 0 ? (a >= 1 ? 'text-ok' : 'text-warn') : 'text-faint'}`;
    },
    write: (row, v) => (cell_of(row, AVAILABILITY).className = v),
  },
  {
    fields: [],
    translated: true,
    value: (_t, texts) => texts.t('col.availabilityHint'),
    write: (row, v) => cell_of(row, AVAILABILITY).setAttribute('title', v),
  },
  {
    fields: ['availability'],
    value: (t) => ((t.availability ?? 0) > 0 ? t.availability!.toFixed(2) : '—'),
    write: (row, v) => set_text(cell_of(row, AVAILABILITY), v),
  },
  { fields: ['dlspeed'], value: (t) => speed_class(t.dlspeed ?? 0, 'text-ok'), write: (row, v) => (cell_of(row, DL).className = v) },
  {
    fields: ['dlspeed'],
    value: (t) => ((t.dlspeed ?? 0) > 0 ? format_speed(t.dlspeed!) : '—'),
    write: (row, v) => set_text(cell_of(row, DL), v),
  },
  { fields: ['upspeed'], value: (t) => speed_class(t.upspeed ?? 0, 'text-info'), write: (row, v) => (cell_of(row, UP).className = v) },
  {
    fields: ['upspeed'],
    value: (t) => ((t.upspeed ?? 0) > 0 ? format_speed(t.upspeed!) : '—'),
    write: (row, v) => set_text(cell_of(row, UP), v),
  },
  { fields: ['eta'], value: (t) => format_eta(t.eta ?? -1), write: (row, v) => set_text(cell_of(row, ETA), v) },
  { fields: ['ratio'], value: (t) => format_ratio(t.ratio ?? 0), write: (row, v) => set_text(cell_of(row, RATIO), v) },
];

// The fields a row shows: a new record that differs from the shown one only in others (a limit,
// a category) leaves the row as it is.
const SHOWN_FIELDS = [...new Set(PARTS.flatMap((p) => p.fields))];

function shows_same(a: RowTorrent, b: RowTorrent): boolean {
  for (const field of SHOWN_FIELDS) if (a[field] !== b[field]) return false;
  return true;
}

function differs(part: Part, a: RowTorrent, b: RowTorrent): boolean {
  for (const field of part.fields) if (a[field] !== b[field]) return true;
  return false;
}

// The upload-off glyph before the name: built the first time a torrent has upload off, then only
// hidden and shown. `title` is empty while upload is on.
function show_upload_off(name: HTMLElement, title: string): void {
  let glyph = name.firstChild instanceof HTMLSpanElement ? name.firstChild : null;
  if (title === '' && glyph === null) return;
  if (glyph === null) {
    glyph = document.createElement('span');
    glyph.appendChild(icon_element('uploadOff', 11, 'mr-1 align-[-1px] text-faint'));
    name.insertBefore(glyph, name.firstChild);
  }
  glyph.className = title === '' ? 'hidden' : '';
  if (title !== '') glyph.title = title;
}

// What the built row shows: a torrent with nothing going on.
const BUILT: RowTorrent = { hash: '', num_complete: 0 };

function cell(row: Row, column: string, cls: string, ...children: Node[]): void {
  const td = document.createElement('td');
  td.className = cls;
  td.setAttribute('role', 'gridcell');
  td.dataset.c = column;
  td.append(...children);
  row.appendChild(td);
}

const element = (tag: string, cls: string, ...children: Node[]) => {
  const el = document.createElement(tag);
  el.className = cls;
  el.append(...children);
  return el;
};
const text_node = () => document.createTextNode('');

// Every row is a copy of one built row: a deep clone is much cheaper than building each node, and
// makes no script object for any of its nodes but the row. The built row shows `BUILT` in the
// language last shown, so a new row writes only what differs from that.
let template: Row | null = null;
let template_texts: RowTexts | null = null;
function row_template(texts: RowTexts): Row {
  if (!template) {
    const row = document.createElement('tr');
    row.setAttribute('role', 'row');
    row.className = 'cursor-default hover:bg-accent/5';
    row.dataset.selected = 'false';
    cell(row, 'name', `${CELL} font-semibold`, text_node());
    (row.lastChild as HTMLElement).dataset.field = 'name';
    cell(row, 'size', `${CELL} text-right text-muted`, text_node());
    cell(row, 'progress', `${CELL} text-muted tabular-nums`, element('div', 'bar'), text_node());
    cell(row, 'state', CELL, text_node());
    cell(row, 'num_seeds', NUMBER, text_node(), element('span', 'text-faint', text_node()));
    for (const column of ['availability', 'dlspeed', 'upspeed']) cell(row, column, NUMBER, text_node());
    cell(row, 'eta', NUMBER, text_node());
    cell(row, 'ratio', NUMBER, text_node());
    const filler = document.createElement('td');
    filler.setAttribute('aria-hidden', 'true');
    row.appendChild(filler);
    for (const part of PARTS) part.write(row, part.value(BUILT, texts), texts);
    template = row;
    template_texts = texts;
  } else if (template_texts !== texts) {
    for (const part of PARTS) if (part.translated) part.write(template, part.value(BUILT, texts), texts);
    template_texts = texts;
  }
  return template;
}

export class RowView {
  readonly el: Row;
  /** The record last shown and the texts it was shown with: an unchanged pair needs no update. */
  torrent: RowTorrent;
  texts: RowTexts;
  #selected = false;

  constructor(hash: string, texts: RowTexts) {
    this.el = row_template(texts).cloneNode(true) as Row;
    this.el.setAttribute('data-hash', hash);
    this.torrent = BUILT;
    this.texts = texts;
  }

  /** Shows `torrent`; nothing is written or formatted when the texts and the shown fields are the ones shown. */
  update(torrent: RowTorrent, texts: RowTexts): void {
    const before = this.torrent;
    const before_texts = this.texts;
    this.torrent = torrent;
    this.texts = texts;
    const same_texts = before_texts === texts;
    if (same_texts && (before === torrent || shows_same(before, torrent))) return;
    for (const part of PARTS) {
      if (same_texts && !differs(part, before, torrent)) continue;
      if (!same_texts && !part.translated && !differs(part, before, torrent)) continue;
      const value = part.value(torrent, texts);
      if (value !== part.value(before, before_texts)) part.write(this.el, value, texts);
    }
  }

  select(selected: boolean): void {
    if (this.#selected === selected) return;
    this.#selected = selected;
    this.el.className = `cursor-default ${selected ? 'bg-accent/15' : 'hover:bg-accent/5'}`;
    this.el.dataset.selected = String(selected);
  }
}
