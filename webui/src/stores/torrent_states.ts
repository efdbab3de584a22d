// Engine torrent states grouped the way the list, the sidebar and the completion check see them.
import type { Torrent } from '../api';

export const DOWNLOADING_STATES: ReadonlySet<string> = new Set([
  'downloading',
  'metaDL',
  'forcedMetaDL',
  'queuedDL',
  'stalledDL',
  'checkingDL',
  'forcedDL',
  'allocating',
]);
export const SEEDING_STATES: ReadonlySet<string> = new Set([
  'uploading',
  'stalledUP',
  'queuedUP',
  'checkingUP',
  'forcedUP',
]);
export const STOPPED_STATES: ReadonlySet<string> = new Set(['stoppedDL', 'stoppedUP', 'pausedDL', 'pausedUP']);
export const ERROR_STATES: ReadonlySet<string> = new Set(['error', 'missingFiles']);

/** Sort rank: downloading, seeding, any other state, stopped, errored. */
export function state_rank(state: string | undefined): number {
  const s = state ?? '';
  if (ERROR_STATES.has(s)) return 5;
  if (DOWNLOADING_STATES.has(s)) return 0;
  if (SEEDING_STATES.has(s)) return 1;
  if (STOPPED_STATES.has(s)) return 3;
  return 2;
}

export const STATUS_FILTERS = [
  'all',
  'downloading',
  'seeding',
  'completed',
  'stopped',
  'active',
  'stalled',
  'errored',
] as const;
export type StatusFilter = (typeof STATUS_FILTERS)[number];

export function matches_status_filter(t: Torrent, filter: string): boolean {
  const s = t.state ?? '';
  switch (filter) {
    case 'all':
      return true;
    case 'downloading':
      return DOWNLOADING_STATES.has(s);
    case 'seeding':
      return SEEDING_STATES.has(s);
    case 'completed':
      return (t.progress ?? 0) >= 1;
    case 'stopped':
      return STOPPED_STATES.has(s);
    case 'active':
      return (t.dlspeed ?? 0) > 0 || (t.upspeed ?? 0) > 0;
    case 'stalled':
      return s === 'stalledDL' || s === 'stalledUP';
    case 'errored':
      return ERROR_STATES.has(s);
    default:
      return false;
  }
}
