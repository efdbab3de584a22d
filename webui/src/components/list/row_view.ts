// One row of the torrent list, built once and updated in place: a sync writes only the cells whose
// text, class or attribute changed. Every cell is always there; hidden columns are hidden by the
// table's style. Texts from outside (names) are written as text, never as markup.
//
// A row keeps no reference to its cells and no copy of what they show: with tens of thousands of
// rows, a script object for every cell would make the page's heap, and every garbage collection,
// several times larger. A row finds its cells again by their place and compares what it would
// write with what they show.
import type { StringKey } from '../../i18n';
import { icon_element } from '../common/icon_dom';
import { format_eta, format_ratio, format_size, format_speed } from '../../format/format';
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
const text_of = (el: Node) => (el.firstChild as Text).data;
const set_text = (el: Node, text: string) => ((el.firstChild as Text).data = text);

/** What one part of a row shows, from the fields it reads, and how it is read and written. */
export interface RowPart {
  fields: readonly (keyof RowTorrent)[];
  /** True when the texts of the language take part in it. */
  translated?: boolean;
  value(t: RowTorrent, texts: RowTexts): string;
  /** What the row shows of it now. */
  read(row: Row): string;
  write(row: Row, value: string, texts: RowTexts): void;
}

const speed_class = (v: number, colour: string) => `${NUMBER} ${v > 0 ? colour : 'text-faint'}`;
const percent = (t: RowTorrent) => Math.round((t.progress ?? 0) * 100);
const attribute = (name: string) => (row: Row) => row.getAttribute(name) ?? '';

/** A part that is the text of a cell's first text node. */
function cell_text(index: number, fields: RowPart['fields'], value: RowPart['value'], translated = false): RowPart {
  return {
    fields,
    translated,
    value,
    read: (row) => text_of(cell_of(row, index)),
    write: (row, v) => set_text(cell_of(row, index), v),
  };
}

/** A part that is a cell's class. */
function cell_class(index: number, fields: RowPart['fields'], value: RowPart['value']): RowPart {
  return {
    fields,
    value,
    read: (row) => cell_of(row, index).className,
    write: (row, v) => (cell_of(row, index).className = v),
  };
}

const PARTS: readonly RowPart[] = [
  {
    fields: ['state'],
    value: (t) => t.state ?? '',
    read: attribute('data-state'),
    write: (row, v) => row.setAttribute('data-state', v),
  },
  {
    fields: ['state'],
    value: (t) => state_display(t.state).key,
    read: attribute('data-look'),
    write: (row, v) => row.setAttribute('data-look', v),
  },
  // What a screen reader says for the row: the torrent's name, then its status; the cells stay
  // readable one by one.
  {
    fields: ['name', 'state'],
    translated: true,
    value: (t, texts) => `${t.name ?? ''}, ${texts.t(state_display(t.state).label)}`,
    read: attribute('aria-label'),
    write: (row, v) => row.setAttribute('aria-label', v),
  },
  {
    fields: [],
    translated: true,
    value: (_t, texts) => texts.t('file.openHint'),
    read: attribute('title'),
    write: (row, v) => row.setAttribute('title', v),
  },
  {
    fields: ['name'],
    value: (t) => t.name ?? '',
    read: (row) => cell_of(row, NAME).getAttribute('title') ?? '',
    write: (row, v) => cell_of(row, NAME).setAttribute('title', v),
  },
  // The name's text node is the cell's last child: the upload-off glyph, once built, stands before it.
  {
    fields: ['name'],
    value: (t) => t.name ?? '',
    read: (row) => (cell_of(row, NAME).lastChild as Text).data,
    write: (row, v) => ((cell_of(row, NAME).lastChild as Text).data = v),
  },
  {
    fields: ['upload_disabled'],
    translated: true,
    value: (t, texts) => (t.upload_disabled === true ? texts.t('torrent.uploadDisabled') : ''),
    read: (row) => upload_off_title(cell_of(row, NAME)),
    write: (row, v) => show_upload_off(cell_of(row, NAME), v),
  },
  cell_text(SIZE, ['size'], (t) => format_size(t.size)),
  {
    // The bar's fill is drawn by the bar's style from its fraction; the percentage is the cell's text.
    fields: ['progress'],
    value: (t) => `${percent(t)}%`,
    read: (row) => (cell_of(row, PROGRESS).lastChild as Text).data,
    write: (row, v) => {
      const progress = cell_of(row, PROGRESS);
      const bar = progress.firstChild as HTMLElement;
      // The style's default is an empty bar: a bar that never had a fraction gets no inline style,
      // so the built row, and every row cloned from it, carries none.
      const fraction = parseInt(v, 10) / 100;
      if (fraction !== 0 || bar.hasAttribute('style')) bar.style.setProperty('--p', String(fraction));
      (progress.lastChild as Text).data = v;
    },
  },
  // The status icon is drawn by the table's style from the row's look.
  cell_text(STATE, ['state'], (t, texts) => texts.t(state_display(t.state).label), true),
  cell_text(SEEDS, ['num_seeds'], (t) => String(t.num_seeds ?? 0)),
  {
    fields: ['num_complete'],
    value: (t) => `/${t.num_complete ?? ''}`,
    read: (row) => text_of(cell_of(row, SEEDS).lastChild!),
    write: (row, v) => set_text(cell_of(row, SEEDS).lastChild!, v),
  },
  cell_class(AVAILABILITY, ['availability'], (t) => {
    const a = t.availability ?? 0;
    return `${NUMBER} ${a > 0 ? (a >= 1 ? 'text-ok' : 'text-warn') : 'text-faint'}`;
  }),
  {
    fields: [],
    translated: true,
    value: (_t, texts) => texts.t('col.availabilityHint'),
    read: (row) => cell_of(row, AVAILABILITY).getAttribute('title') ?? '',
    write: (row, v) => cell_of(row, AVAILABILITY).setAttribute('title', v),
  },
  cell_text(AVAILABILITY, ['availability'], (t) => ((t.availability ?? 0) > 0 ? t.availability!.toFixed(2) : '—')),
  cell_class(DL, ['dlspeed'], (t) => speed_class(t.dlspeed ?? 0, 'text-ok')),
  cell_text(DL, ['dlspeed'], (t) => ((t.dlspeed ?? 0) > 0 ? format_speed(t.dlspeed!) : '—')),
  cell_class(UP, ['upspeed'], (t) => speed_class(t.upspeed ?? 0, 'text-info')),
  cell_text(UP, ['upspeed'], (t) => ((t.upspeed ?? 0) > 0 ? format_speed(t.upspeed!) : '—')),
  cell_text(ETA, ['eta'], (t) => format_eta(t.eta ?? -1)),
  cell_text(RATIO, ['ratio'], (t) => format_ratio(t.ratio ?? 0)),
];

/** Every part of a row. */
export const ALL_PARTS: readonly RowPart[] = PARTS;

/** The parts that show one of these fields: none when only fields no column shows changed. */
export function parts_showing(fields: ReadonlySet<string>): readonly RowPart[] {
  return PARTS.filter((part) => part.fields.some((field) => fields.has(field)));
}

// The upload-off glyph before the name: built the first time a torrent has upload off, then only
// hidden and shown. `title` is empty while upload is on.
function upload_glyph(name: HTMLElement): HTMLSpanElement | null {
  return name.firstChild instanceof HTMLSpanElement ? name.firstChild : null;
}

function upload_off_title(name: HTMLElement): string {
  const glyph = upload_glyph(name);
  return glyph === null || glyph.className === 'hidden' ? '' : glyph.title;
}

function show_upload_off(name: HTMLElement, title: string): void {
  let glyph = upload_glyph(name);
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
// What the built row shows, part by part.
let template_values: readonly string[] = [];
function row_template(texts: RowTexts): Row {
  if (!template) {
    const row = document.createElement('tr');
    row.setAttribute('role', 'row');
    row.className = 'cursor-default';
    row.dataset.selected = 'false';
    row.setAttribute('aria-selected', 'false');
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
    template_values = PARTS.map((part) => part.value(BUILT, texts));
    PARTS.forEach((part, i) => part.write(row, template_values[i], texts));
    template = row;
  } else if (template_texts !== texts) {
    template_values = PARTS.map((part, i) => (part.translated ? part.value(BUILT, texts) : template_values[i]));
    PARTS.forEach((part, i) => part.translated && part.write(template!, template_values[i], texts));
  }
  template_texts = texts;
  return template;
}

export class RowView {
  readonly el: Row;
  /** The record shown; a record keeps its object when its fields change. */
  torrent: RowTorrent = BUILT;
  // What the row showed when it was built, until its first update.
  #built: readonly string[] | null;
  #selected = false;

  constructor(hash: string, texts: RowTexts) {
    this.el = row_template(texts).cloneNode(true) as Row;
    this.el.setAttribute('data-hash', hash);
    this.#built = template_values;
  }

  /** Shows `torrent`, looking at `parts` only (those that may be out of date); writes only what differs. */
  update(torrent: RowTorrent, texts: RowTexts, parts: readonly RowPart[] = PARTS): void {
    this.torrent = torrent;
    const built = this.#built;
    if (built !== null) {
      // A new row: every part, compared with what the built row shows.
      this.#built = null;
      for (let i = 0; i < PARTS.length; i++) {
        const value = PARTS[i].value(torrent, texts);
        if (value !== built[i]) PARTS[i].write(this.el, value, texts);
      }
      return;
    }
    for (const part of parts) {
      const value = part.value(torrent, texts);
      if (value !== part.read(this.el)) part.write(this.el, value, texts);
    }
  }

  select(selected: boolean): void {
    if (this.#selected === selected) return;
    this.#selected = selected;
    this.el.dataset.selected = String(selected);
    this.el.setAttribute('aria-selected', String(selected));
  }
}
