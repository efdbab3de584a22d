// Tracker rows of the detail panel and the editor's text.

import type { StringKey } from '../../i18n';
export interface Tracker {
  url: string;
  status?: number;
  tier?: number;
  num_seeds?: number;
  num_peers?: number;
  msg?: string;
}

/** Engine tracker status code -> label key and colour class; unknown codes read as "not contacted". */
export const TRACKER_STATUS: Record<number, { label: StringKey; tone: string }> = {
  0: { label: 'tracker.disabled', tone: 'text-faint' },
  1: { label: 'tracker.notContacted', tone: 'text-warn' },
  2: { label: 'tracker.working', tone: 'text-ok' },
  3: { label: 'tracker.updating', tone: 'text-info' },
  4: { label: 'tracker.notWorking', tone: 'text-err' },
};

export const tracker_status = (code: unknown) => TRACKER_STATUS[code as number] ?? TRACKER_STATUS[1];

const PSEUDO_ROW = /^\*\* \[.*\] \*\*$/;

/**
 * Whether the row is a tracker of the torrent rather than one of the engine's own rows (DHT, PeX,
 * LSD: tier -1, named "** [...] **"). Any text the engine took counts, typos included, so it can be
 * seen in the editor and removed.
 */
export function is_real_tracker(t: Tracker): boolean {
  return t.tier !== -1 && !PSEUDO_ROW.test(t.url);
}

export const real_tracker_urls = (list: readonly Tracker[]) => list.filter(is_real_tracker).map((t) => t.url);

/** The trackers of a text: one per line (LF or CRLF), trimmed, blank lines and repeats dropped. */
export function tracker_lines(text: string): string[] {
  const out: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const url = line.trim();
    if (url && !out.includes(url)) out.push(url);
  }
  return out;
}

/** What saving the editor does: the current URLs not wanted go, the wanted ones not current come. */
export function tracker_diff(
  current: readonly string[],
  wanted: readonly string[],
): { remove: string[]; add: string[] } {
  return {
    remove: current.filter((u) => !wanted.includes(u)),
    add: wanted.filter((u) => !current.includes(u)),
  };
}

/** A seed or peer count; the engine's -1 (unknown) and anything not a number show a dash. */
export function count_text(n: unknown): string {
  return typeof n === 'number' && Number.isFinite(n) && n >= 0 ? String(n) : '—';
}
