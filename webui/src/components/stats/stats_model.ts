// What the statistics dialog shows of the engine's server_state record.

import type { StringKey } from '../../i18n';
export type Tone = 'ok' | 'warn' | 'err';

export interface Connection {
  tone: Tone;
  label: StringKey;
}

export function connection_of(status: unknown): Connection {
  if (status === 'connected') return { tone: 'ok', label: 'stats.connected' };
  if (status === 'firewalled') return { tone: 'warn', label: 'stats.firewalled' };
  return { tone: 'err', label: 'stats.disconnected' };
}

export interface Stats {
  connection: Connection;
  dlSpeed: number;
  upSpeed: number;
  sessionDl: number;
  sessionUp: number;
  allTimeDl: number;
  allTimeUp: number;
  /** As the engine sends it (a text on 4.5.2), "—" when missing. */
  ratio: string;
  peers: number;
  freeSpace: number;
  dhtNodes: number;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function read_stats(s: Record<string, unknown>): Stats {
  return {
    connection: connection_of(s.connection_status),
    dlSpeed: num(s.dl_info_speed),
    upSpeed: num(s.up_info_speed),
    sessionDl: num(s.dl_info_data),
    sessionUp: num(s.up_info_data),
    allTimeDl: num(s.alltime_dl),
    allTimeUp: num(s.alltime_ul),
    ratio: s.global_ratio == null || s.global_ratio === '' ? '—' : String(s.global_ratio),
    peers: num(s.total_peer_connections),
    freeSpace: num(s.free_space_on_disk),
    dhtNodes: num(s.dht_nodes),
  };
}

/** A count with the digit grouping of the web view's locale. */
export const group_digits = (n: number, locale?: string): string => n.toLocaleString(locale);
