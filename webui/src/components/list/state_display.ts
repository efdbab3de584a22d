// How each engine state is shown in the list.

export type ColourRole = 'ok' | 'info' | 'muted' | 'warn' | 'faint' | 'err' | 'accent';

export interface StateDisplay {
  label: string;
  text: ColourRole;
  bar: ColourRole;
  icon: string;
  stopped: boolean;
}

const row = (label: string, text: ColourRole, bar: ColourRole, icon: string, stopped = false): StateDisplay => ({
  label,
  text,
  bar,
  icon,
  stopped,
});

const DOWNLOADING = row('state.downloading', 'ok', 'ok', 'download');
const SEEDING = row('state.seeding', 'info', 'info', 'upload');
const QUEUED = row('state.queued', 'warn', 'warn', 'clock');
const CHECKING = row('state.checking', 'warn', 'warn', 'refresh');
const STOPPED = row('state.stopped', 'faint', 'faint', 'pause', true);
const DONE = row('state.done', 'faint', 'faint', 'check', true);
const ERROR = row('state.error', 'err', 'err', 'alert');

export const STATE_DISPLAY: Readonly<Record<string, StateDisplay>> = {
  downloading: DOWNLOADING,
  forcedDL: DOWNLOADING,
  metaDL: DOWNLOADING,
  forcedMetaDL: DOWNLOADING,
  allocating: DOWNLOADING,
  uploading: SEEDING,
  forcedUP: SEEDING,
  stalledDL: row('state.stalled', 'muted', 'ok', 'clock'),
  stalledUP: row('state.seeding', 'muted', 'info', 'upload'),
  queuedDL: QUEUED,
  queuedUP: QUEUED,
  checkingDL: CHECKING,
  checkingUP: CHECKING,
  checkingResumeData: CHECKING,
  stoppedDL: STOPPED,
  pausedDL: STOPPED,
  stoppedUP: DONE,
  pausedUP: DONE,
  moving: row('state.moving', 'warn', 'warn', 'refresh'),
  error: ERROR,
  missingFiles: ERROR,
};

const OTHER = row('state.stopped', 'muted', 'accent', 'pause');

export function state_display(state: unknown): StateDisplay {
  return (typeof state === 'string' && Object.hasOwn(STATE_DISPLAY, state) && STATE_DISPLAY[state]) || OTHER;
}

/** Tailwind text-colour class of a role. */
export const TEXT_CLASS: Record<ColourRole, string> = {
  ok: 'text-ok',
  info: 'text-info',
  muted: 'text-muted',
  warn: 'text-warn',
  faint: 'text-faint',
  err: 'text-err',
  accent: 'text-accent',
};

export const BAR_CLASS: Record<ColourRole, string> = {
  ok: 'bg-ok',
  info: 'bg-info',
  muted: 'bg-muted',
  warn: 'bg-warn',
  faint: 'bg-faint',
  err: 'bg-err',
  accent: 'bg-accent',
};
