// How each engine state is shown in the list.
import type { StringKey } from '../../i18n';
import { GLYPHS } from '../common/glyphs';

export type ColourRole = 'ok' | 'info' | 'muted' | 'warn' | 'faint' | 'err' | 'accent';

export interface StateDisplay {
  /** Names the look in the list's style rules. */
  key: string;
  label: StringKey;
  text: ColourRole;
  bar: ColourRole;
  icon: string;
  stopped: boolean;
}

const row = (
  key: string,
  label: StringKey,
  text: ColourRole,
  bar: ColourRole,
  icon: string,
  stopped = false,
): StateDisplay => ({
  key,
  label,
  text,
  bar,
  icon,
  stopped,
});

const DOWNLOADING = row('downloading', 'state.downloading', 'ok', 'ok', 'download');
const SEEDING = row('seeding', 'state.seeding', 'info', 'info', 'upload');
const QUEUED = row('queued', 'state.queued', 'warn', 'warn', 'clock');
const CHECKING = row('checking', 'state.checking', 'warn', 'warn', 'refresh');
const STOPPED = row('stopped', 'state.stopped', 'faint', 'faint', 'pause', true);
const DONE = row('done', 'state.done', 'faint', 'faint', 'check', true);
const ERROR = row('error', 'state.error', 'err', 'err', 'alert');

export const STATE_DISPLAY: Readonly<Record<string, StateDisplay>> = {
  downloading: DOWNLOADING,
  forcedDL: DOWNLOADING,
  metaDL: DOWNLOADING,
  forcedMetaDL: DOWNLOADING,
  allocating: DOWNLOADING,
  uploading: SEEDING,
  forcedUP: SEEDING,
  stalledDL: row('stalledDL', 'state.stalled', 'muted', 'ok', 'clock'),
  stalledUP: row('stalledUP', 'state.seeding', 'muted', 'info', 'upload'),
  queuedDL: QUEUED,
  queuedUP: QUEUED,
  checkingDL: CHECKING,
  checkingUP: CHECKING,
  checkingResumeData: CHECKING,
  stoppedDL: STOPPED,
  pausedDL: STOPPED,
  stoppedUP: DONE,
  pausedUP: DONE,
  moving: row('moving', 'state.moving', 'warn', 'warn', 'refresh'),
  error: ERROR,
  missingFiles: ERROR,
};

const OTHER = row('other', 'state.stopped', 'muted', 'accent', 'pause');

export function state_display(state: unknown): StateDisplay {
  return (typeof state === 'string' && Object.hasOwn(STATE_DISPLAY, state) && STATE_DISPLAY[state]) || OTHER;
}

const ROLE_VAR: Record<ColourRole, string> = {
  ok: '--ok',
  info: '--info',
  muted: '--text-muted',
  warn: '--warn',
  faint: '--text-faint',
  err: '--err',
  accent: '--accent',
};

// The pause glyph before a stopped torrent's name, drawn by the name cell itself: its two bars are
// the side borders of an empty box, where the glyph's 11 px square would hold them.
const PAUSE_GLYPH =
  'content:"";display:inline-block;box-sizing:border-box;width:5px;height:7px;margin:0 7px 0 3px;' +
  'vertical-align:1px;border:solid var(--text-faint);border-width:0 1px';

// A glyph as a mask image: drawn in the current text colour by the element's background.
function glyph_mask(name: string): string {
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="#000" stroke-width="2" ' +
    `stroke-linecap="round" stroke-linejoin="round">${GLYPHS[name] ?? ''}</svg>`;
  const url = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
  return `-webkit-mask-image:${url};mask-image:${url}`;
}

/** A row's background: a tint of a colour role over the list's background (the page's, `bgBase`). */
export interface RowTint {
  role: 'text' | 'accent';
  percent: number;
}

/**
 * The row backgrounds besides the plain one: the stripe on every other row, the hovered row and the
 * selected row (hovered or not). The selected tint is strong enough to stand apart from the other
 * three in every theme, and weak enough that every text of a row still reads on it.
 */
export const ROW_TINTS: Readonly<Record<'stripe' | 'hover' | 'selected', RowTint>> = {
  stripe: { role: 'text', percent: 2.5 },
  hover: { role: 'accent', percent: 8 },
  selected: { role: 'accent', percent: 22 },
};

const tint = ({ role, percent }: RowTint) =>
  `background-color:color-mix(in srgb,var(${role === 'text' ? '--text' : '--accent'}) ${percent}%,transparent)`;

/**
 * Style rules that give a row its look: the backgrounds of `ROW_TINTS`, and from one attribute
 * (`data-look` on the row) its state's look, so that a change of state is one attribute write: the
 * status icon before the status text and its colour, and the bar colour. A stopped row shows the
 * pause glyph before its name and its texts in the muted colour, never a lower opacity: every text
 * keeps its contrast. A selected row draws its texts in the content colour, its glyphs and bar in
 * the state's colours.
 */
export function state_look_css(scope: string): string {
  const looks = new Map<string, StateDisplay>();
  for (const d of [...Object.values(STATE_DISPLAY), OTHER]) looks.set(d.key, d);
  const rules = [
    // Odd rows counting from 0; the groups of rows hold an even number each, so the stripes run on.
    `${scope} tbody tr:nth-child(even){${tint(ROW_TINTS.stripe)}}`,
    `${scope} tbody tr[data-selected="false"]:hover{${tint(ROW_TINTS.hover)}}`,
    `${scope} tbody tr[data-selected="true"]{${tint(ROW_TINTS.selected)}}`,
    // On the selected tint every text takes the content colour; the glyphs and bars keep the state's.
    `${scope} tbody tr[data-selected="true"] td[data-c],${scope} tbody tr[data-selected="true"] td[data-c] span{color:var(--text)}`,
    `${scope} td[data-c="state"]::before{content:"";display:inline-block;width:12px;height:12px;margin-right:4px;` +
      'vertical-align:-2px;-webkit-mask-size:100% 100%;mask-size:100% 100%}',
  ];
  for (const d of looks.values()) {
    const row = `${scope} tr[data-look="${d.key}"]`;
    rules.push(`${row} td[data-c="state"]{color:var(${ROLE_VAR[d.text]})}`);
    rules.push(`${row} td[data-c="state"]::before{background-color:var(${ROLE_VAR[d.text]});${glyph_mask(d.icon)}}`);
    rules.push(`${row} .bar::before{background-color:var(${ROLE_VAR[d.bar]})}`);
    if (d.stopped) rules.push(`${row}{color:var(--text-muted)}`, `${row} td[data-c="name"]::before{${PAUSE_GLYPH}}`);
  }
  return rules.join('\n');
}
