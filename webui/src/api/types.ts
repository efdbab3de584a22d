// Engine records as the page reads them. The engine sends more fields; they are kept as received.

export interface Torrent {
  hash: string;
  name?: string;
  state?: string;
  progress?: number;
  size?: number;
  dlspeed?: number;
  upspeed?: number;
  category?: string;
  tags?: string;
  added_on?: number;
  save_path?: string;
  content_path?: string;
  [field: string]: unknown;
}

export interface Category {
  name: string;
  savePath: string;
  [field: string]: unknown;
}

/** One reply of sync/maindata: a full or an incremental update. */
export interface MainData {
  rid: number;
  full_update?: boolean;
  torrents?: Record<string, Partial<Torrent>>;
  torrents_removed?: string[];
  categories?: Record<string, Category>;
  categories_removed?: string[];
  tags?: string[];
  tags_removed?: string[];
  server_state?: Record<string, unknown>;
}

/** The option fields the page sends with an add. */
export interface AddOptions {
  savepath?: string;
  /** "false": the engine keeps `savepath` also when it manages new torrents' folders itself. */
  autoTMM?: 'true' | 'false';
  category?: string;
  uploadDisabled?: 'true';
  stopped?: 'true' | 'false';
  paused?: 'true' | 'false';
  /** The engine stops the torrent once it has this (a magnet's file list). */
  stopCondition?: 'MetadataReceived';
}

export type QueueOperation = 'topPrio' | 'increasePrio' | 'decreasePrio' | 'bottomPrio';

/** One result of search/results. Plugin output: every field may be missing or of another type. */
export interface SearchResult {
  fileName?: string;
  fileUrl?: string;
  fileSize?: number;
  nbSeeders?: number;
  nbLeechers?: number;
  siteUrl?: string;
  descrLink?: string;
  pubDate?: number;
  [field: string]: unknown;
}

/** One installed plugin of search/plugins. */
export interface SearchPlugin {
  name: string;
  fullName?: string;
  url?: string;
  version?: string;
  enabled?: boolean;
  [field: string]: unknown;
}
