// Peer rows of the detail panel.

export interface Peer {
  ip: string;
  port: number;
  country_code?: string;
  client?: string;
  progress?: number;
  dl_speed?: number;
  up_speed?: number;
}

const REGIONAL_INDICATOR_OFFSET = 127397;

/** The flag of a two-letter country code ("kr" gives 🇰🇷); nothing for anything else. */
export function country_flag(code: unknown): string {
  if (typeof code !== 'string') return '';
  const upper = code.toUpperCase();
  if (!/^[A-Z]{2}$/.test(upper)) return '';
  return String.fromCodePoint(...[...upper].map((c) => REGIONAL_INDICATOR_OFFSET + c.charCodeAt(0)));
}

/** The values of a torrentPeers reply's `peers` object. */
export function peer_list(reply: unknown): Peer[] {
  const peers = (reply as { peers?: unknown } | null)?.peers;
  return peers && typeof peers === 'object' ? (Object.values(peers) as Peer[]) : [];
}
