// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { CHUNK, RowBody } from './row_body';
import { RowView, type RowTorrent } from './row_view';
import { STATE_DISPLAY, state_display, state_look_css } from './state_display';
import { GLYPHS } from '../common/glyphs';

const texts = { t: (key: string) => `t:${key}` };
const torrents = (n: number): RowTorrent[] =>
  Array.from({ length: n }, (_, i) => ({ hash: `h${i}`, name: `torrent ${i}`, state: 'downloading', progress: 0.5 }));

function body() {
  const table = document.createElement('table');
  return { table, rows: new RowBody(table) };
}

const shown = (table: HTMLTableElement) => [...table.querySelectorAll('tr')].map((tr) => tr.dataset.hash);

describe('RowBody', () => {
  it('keeps each row element when rows move across groups, and groups hold 64 rows', () => {
    const { table, rows } = body();
    const list = torrents(CHUNK + 6);
    rows.sync(list, texts);
    expect(table.querySelectorAll('tbody').length).toBe(2);
    expect(table.querySelector('tbody')!.children.length).toBe(CHUNK);
    const first = rows.row('h0');
    const reversed = [...list].reverse();
    rows.sync(reversed, texts);
    expect(shown(table)).toEqual(reversed.map((t) => t.hash));
    expect(rows.row('h0')).toBe(first);
    expect(table.querySelectorAll('tbody')[1].lastElementChild).toBe(first);
  });

  it('removes the rows of gone torrents and the groups left empty', () => {
    const { table, rows } = body();
    rows.sync(torrents(CHUNK + 1), texts);
    rows.sync(torrents(3).slice(1), texts);
    expect(shown(table)).toEqual(['h1', 'h2']);
    expect(table.querySelectorAll('tbody').length).toBe(1);
    rows.sync([], texts);
    expect(table.children.length).toBe(0);
  });

  it('writes a changed record in place, names as text, and leaves an unchanged record alone', () => {
    const { rows } = body();
    const [a] = torrents(1);
    rows.sync([a], texts);
    const cell = rows.row('h0')!.querySelector('[data-c="name"]')!;
    const text = cell.lastChild!;
    rows.sync([{ ...a, name: '<b>x</b>', progress: 1, state: 'stoppedUP' }], texts);
    expect(cell.lastChild).toBe(text);
    expect(cell.textContent).toContain('<b>x</b>');
    expect(cell.querySelector('b')).toBeNull();
    const row = rows.row('h0')!;
    expect([row.dataset.look, row.querySelector('[data-c="progress"]')!.textContent]).toEqual(['done', '100%']);
    expect(row.querySelector('[data-c="state"]')!.textContent).toBe('t:state.done');
    // Named by its torrent and its status, never by the row's tooltip.
    expect(row.getAttribute('aria-label')).toBe('<b>x</b>, t:state.done');
    expect(rows.row('h0')!.title).toBe('t:file.openHint');
  });

  it('a pass in the same order touches only the rows with a new record and moves none', async () => {
    const { table, rows } = body();
    const list = torrents(CHUNK + 3);
    rows.sync(list, texts);
    const seen: Node[] = [];
    const observer = new MutationObserver((records) => seen.push(...records.map((r) => r.target)));
    observer.observe(table, { subtree: true, childList: true, attributes: true, characterData: true });
    const next = [...list];
    next[CHUNK + 1] = { ...list[CHUNK + 1], name: 'renamed' };
    rows.sync(next, texts);
    rows.sync([...next], texts);
    await Promise.resolve();
    observer.disconnect();
    const row = rows.row(`h${CHUNK + 1}`)!;
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.every((node) => row.contains(node))).toBe(true);
    expect(row.querySelector('[data-c="name"]')!.textContent).toBe('renamed');
  });

  it('a new record that changes only fields no column shows writes nothing; a shown field after it does', async () => {
    const { table, rows } = body();
    const [a] = torrents(1);
    rows.sync([a], texts);
    const seen: MutationRecord[] = [];
    const observer = new MutationObserver((records) => seen.push(...records));
    observer.observe(table, { subtree: true, childList: true, attributes: true, characterData: true });
    const limited = { ...a, dl_limit: 10240, category: 'x' } as RowTorrent;
    rows.sync([limited], texts);
    await Promise.resolve();
    expect(seen).toEqual([]);
    rows.sync([{ ...limited, progress: 0.75 }], texts);
    rows.sync([{ ...limited, progress: 0.75 }], { t: (key: string) => `u:${key}` });
    await Promise.resolve();
    observer.disconnect();
    const row = rows.row('h0')!;
    expect(row.querySelector('[data-c="progress"]')!.textContent).toBe('75%');
    expect(row.querySelector('[data-c="state"]')!.textContent).toBe('u:state.downloading');
  });

  it("with the store's record changes, a pass looks at the named rows only, and a missed pass at every row", async () => {
    const { table, rows } = body();
    const list = torrents(CHUNK + 3);
    rows.sync(list, texts, { serial: 1, hashes: null, fields: null });
    const seen: MutationRecord[] = [];
    const observer = new MutationObserver((records) => seen.push(...records));
    observer.observe(table, { subtree: true, childList: true, attributes: true, characterData: true });
    const progress = (i: number) => rows.row(`h${i}`)!.querySelector('[data-c="progress"]')!.textContent;
    // Records keep their objects: only the changes tell which rows and fields to look at.
    Object.assign(list[1], { progress: 0.9, dl_limit: 5 });
    Object.assign(list[2], { progress: 0.8 });
    rows.sync(list, texts, { serial: 2, hashes: ['h1'], fields: new Set(['progress', 'dl_limit']) });
    expect([progress(1), progress(2)]).toEqual(['90%', '50%']);
    // Only fields no column shows: nothing is looked at, nothing written.
    Object.assign(list[3], { dl_limit: 9 });
    rows.sync(list, texts, { serial: 3, hashes: ['h3'], fields: new Set(['dl_limit']) });
    await Promise.resolve();
    const row_of = (n: Node) => (n instanceof Element ? n : n.parentElement)!.closest('tr')!.dataset.hash;
    expect(new Set(seen.map((r) => row_of(r.target)))).toEqual(new Set(['h1']));
    // A pass the rows did not see may have changed any record.
    rows.sync(list, texts, { serial: 5, hashes: [], fields: new Set() });
    expect(progress(2)).toBe('80%');
    observer.disconnect();
  });

  it('marks selected rows, also rows built after the selection was made', () => {
    const { rows } = body();
    rows.sync(torrents(2), texts);
    rows.select(new Set(['h1', 'h5']));
    expect([rows.row('h0')!.dataset.selected, rows.row('h1')!.dataset.selected]).toEqual(['false', 'true']);
    rows.sync(torrents(6), texts);
    expect(rows.row('h5')!.dataset.selected).toBe('true');
    rows.select(new Set(['h0']));
    expect(['h0', 'h1', 'h5'].map((h) => rows.row(h)!.dataset.selected)).toEqual(['true', 'false', 'false']);
    expect(['h0', 'h1', 'h5'].map((h) => rows.row(h)!.getAttribute('aria-selected'))).toEqual([
      'true',
      'false',
      'false',
    ]);
  });

  it('a change of state is the look and the text only; the cells hold no glyph element of their own', () => {
    const { rows } = body();
    const [a] = torrents(1);
    rows.sync([a], texts);
    const row = rows.row('h0')!;
    const state = row.querySelector('[data-c="state"]')!;
    const name = row.querySelector('[data-c="name"]')!;
    const text = state.firstChild;
    rows.sync([{ ...a, state: 'pausedDL' }], texts);
    expect([row.dataset.look, state.childNodes.length, state.firstChild, state.textContent]).toEqual([
      'stopped',
      1,
      text,
      't:state.stopped',
    ]);
    expect([name.children.length, name.textContent]).toEqual([0, 'torrent 0']);
    rows.sync([{ ...a, state: 'stoppedUP', upload_disabled: true }], texts);
    expect([...name.children].map((c) => c.tagName.toLowerCase())).toEqual(['span']);
    expect(row.dataset.look).toBe('done');
  });

  it('the bar holds the progress as a fraction and the cell the percentage', () => {
    const { rows } = body();
    const [a] = torrents(1);
    rows.sync([{ ...a, progress: 0.426 }], texts);
    const cell = rows.row('h0')!.querySelector<HTMLElement>('[data-c="progress"]')!;
    const bar = cell.querySelector<HTMLElement>('.bar')!;
    expect([bar.style.getPropertyValue('--p'), cell.textContent]).toEqual(['0.43', '43%']);
    rows.sync([{ ...a, progress: 1 }], texts);
    expect([cell.querySelector('.bar'), bar.style.getPropertyValue('--p'), cell.textContent]).toEqual([
      bar,
      '1',
      '100%',
    ]);
    // Back to nothing: the bar is empty again, not left at its last fraction.
    rows.sync([{ ...a, progress: 0 }], texts);
    expect([bar.style.getPropertyValue('--p'), cell.textContent]).toEqual(['0', '0%']);
  });

  it('a row at 0 % leaves its bar without an inline style, which every row would otherwise copy', () => {
    const { rows } = body();
    const [a, b] = torrents(2);
    rows.sync(
      [
        { ...a, progress: 0 },
        { ...b, progress: 0.5 },
      ],
      texts,
    );
    const bar = (hash: string) => rows.row(hash)!.querySelector<HTMLElement>('.bar')!;
    expect([bar('h0').hasAttribute('style'), bar('h1').style.getPropertyValue('--p')]).toEqual([false, '0.5']);
  });
});

describe('RowView', () => {
  const quiet: RowTorrent = {
    hash: 'q',
    name: 'quiet',
    size: 1000,
    progress: 0,
    state: 'pausedDL',
    num_seeds: 0,
    num_complete: 0,
    availability: 0,
    dlspeed: 0,
    upspeed: 0,
    eta: 8640000,
    ratio: 0,
  };
  const busy: RowTorrent = {
    hash: 'q',
    name: 'busy <b>',
    size: 5e9,
    progress: 0.425,
    state: 'downloading',
    num_seeds: 7,
    num_complete: 31,
    availability: 0.5,
    dlspeed: 2048,
    upspeed: 100,
    eta: 3700,
    ratio: 1.234,
    upload_disabled: true,
  };
  const other = { t: (key: string) => `o:${key}` };
  // A row built for a record shows what a row that showed something else first shows for it.
  it.each([
    ['a torrent with nothing going on', quiet, busy],
    ['a busy torrent', busy, quiet],
    ['a torrent with fields missing', { hash: 'q' }, busy],
  ])('a new row of %s is the same as an updated one, in either language', (_name, record, before) => {
    for (const [first, second] of [
      [texts, texts],
      [other, texts],
      [texts, other],
    ]) {
      const fresh = new RowView('q', second);
      fresh.update(record, second);
      const updated = new RowView('q', first);
      updated.update(before, first);
      updated.update(record, second);
      // Once shown, the upload-off glyph stays in the row, hidden; an empty bar is empty with or
      // without its fraction written.
      const markup = (view: RowView) =>
        view.el.outerHTML.replace(/<span [^>]*class="hidden"[^>]*>.*?<\/span>/, '').replace(' style="--p: 0;"', '');
      expect(markup(fresh)).toBe(markup(updated));
    }
  });
});

describe('state_look_css', () => {
  const css = state_look_css('.t');
  const looks = [...Object.values(STATE_DISPLAY), state_display('no such state')];

  it('draws the pause glyph before the name for the looks that count as stopped, and only for them', () => {
    const paused = [...css.matchAll(/tr\[data-look="([^"]+)"\] td\[data-c="name"\]::before\{content:""/g)].map(
      (m) => m[1],
    );
    const stopped = new Set(looks.filter((d) => d.stopped).map((d) => d.key));
    expect(paused.sort()).toEqual([...stopped].sort());
    expect(paused.sort()).toEqual(['done', 'stopped']);
  });

  it("draws each look's status icon from its state's glyph", () => {
    for (const d of looks) {
      const rule = new RegExp(
        `tr\\[data-look="${d.key}"\\] td\\[data-c="state"\\]::before\\{[^{}]*-webkit-mask-image:url\\("data:image/svg\\+xml,([^"]+)"\\)`,
      ).exec(css);
      expect(decodeURIComponent(rule![1])).toContain(GLYPHS[d.icon]);
    }
  });
});
