// The engine form: one field per control of the engine sections, how it is filled from the engine's
// preferences and how the whole form is written back.

export type ProxyKind = 'None' | 'SOCKS5' | 'HTTP' | 'SOCKS4';
/** A proxy type this page does not know: the engine's value goes back unchanged. */
export const PROXY_UNKNOWN = '?';

/** A number field holds null while it is empty. */
type Num = number | null;

export interface EngineForm {
  savePath: string;
  tempPath: string;
  startStopped: boolean;
  preallocate: boolean;
  incompleteExt: boolean;
  uploadMode: number;
  dlLimit: Num;
  upLimit: Num;
  altDlLimit: Num;
  altUpLimit: Num;
  scheduler: boolean;
  schedFrom: string;
  schedTo: string;
  listenPort: Num;
  protocol: number;
  encryption: number;
  upnp: boolean;
  maxConnec: Num;
  maxConnecTorrent: Num;
  maxUploads: Num;
  maxUploadsTorrent: Num;
  memorySaver: boolean;
  anonymous: boolean;
  /** A `ProxyKind`, or `PROXY_UNKNOWN`. */
  proxyType: string;
  proxyHost: string;
  proxyPort: Num;
  proxyAuth: boolean;
  proxyUser: string;
  proxyPass: string;
  proxyPeers: boolean;
  proxyDns: boolean;
  netInterface: string;
  dht: boolean;
  pex: boolean;
  lsd: boolean;
  queueing: boolean;
  maxActiveDl: Num;
  maxActiveUp: Num;
  maxActiveTotal: Num;
  dontCountSlow: boolean;
  maxRatioEnabled: boolean;
  maxRatio: Num;
  maxSeedTimeEnabled: boolean;
  maxSeedTime: Num;
  ratioAct: number;
}

export const ENGINE_FORM_DEFAULTS: Readonly<EngineForm> = Object.freeze({
  savePath: '',
  tempPath: '',
  startStopped: false,
  preallocate: false,
  incompleteExt: false,
  uploadMode: 0,
  dlLimit: 0,
  upLimit: 0,
  altDlLimit: 0,
  altUpLimit: 0,
  scheduler: false,
  schedFrom: '22:00',
  schedTo: '08:00',
  listenPort: 6881,
  protocol: 0,
  encryption: 0,
  upnp: true,
  maxConnec: 500,
  maxConnecTorrent: 100,
  maxUploads: 20,
  maxUploadsTorrent: 5,
  memorySaver: false,
  anonymous: false,
  proxyType: 'None',
  proxyHost: '',
  proxyPort: 1080,
  proxyAuth: false,
  proxyUser: '',
  proxyPass: '',
  proxyPeers: true,
  proxyDns: true,
  netInterface: '',
  dht: true,
  pex: true,
  lsd: true,
  queueing: false,
  maxActiveDl: 3,
  maxActiveUp: 3,
  maxActiveTotal: 5,
  dontCountSlow: true,
  maxRatioEnabled: false,
  maxRatio: 1,
  maxSeedTimeEnabled: false,
  maxSeedTime: 1440,
  ratioAct: 0,
});

/** What one read of the engine's preferences gave: the form, and the proxy type as the engine wrote it. */
export interface LoadedForm {
  form: EngineForm;
  proxyRaw: unknown;
}

export const INITIAL_LOAD: Readonly<LoadedForm> = Object.freeze({ form: ENGINE_FORM_DEFAULTS, proxyRaw: 'None' });

export interface NetworkInterface {
  name: string;
  value: string;
}

type Prefs = Record<string, unknown>;

const KIB = 1024;
const PORT_MIN = 1;
const PORT_MAX = 65535;

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function num(v: unknown, fallback: number): number {
  const n = Number(v ?? fallback);
  return Number.isFinite(n) ? n : fallback;
}

const text = (v: unknown): string => (v == null ? '' : String(v));
const bool = (v: unknown, fallback: boolean): boolean => Boolean(v ?? fallback);
const pad2 = (n: number) => String(n).padStart(2, '0');
const time = (hour: unknown, minute: unknown, hourDefault: number) => `${pad2(num(hour, hourDefault))}:${pad2(num(minute, 0))}`;
const kib = (bytes: unknown) => Math.round(num(bytes, 0) / KIB);

// The engine's integer proxy types: 0 none, 1 HTTP, 2 SOCKS5, 3 HTTP with auth, 4 SOCKS5 with auth, 5 SOCKS4.
const PROXY_INTS: Record<number, [ProxyKind, boolean]> = {
  0: ['None', false],
  1: ['HTTP', false],
  2: ['SOCKS5', false],
  3: ['HTTP', true],
  4: ['SOCKS5', true],
  5: ['SOCKS4', false],
};
const PROXY_TEXTS: readonly string[] = ['None', 'HTTP', 'SOCKS5', 'SOCKS4'];

function read_proxy(P: Prefs): { kind: string; auth: boolean } {
  const raw = P.proxy_type ?? 'None';
  const flag = bool(P.proxy_auth_enabled, false);
  if (typeof raw === 'number') {
    const known = PROXY_INTS[raw];
    if (!known) return { kind: PROXY_UNKNOWN, auth: flag };
    // Types 1 to 4 carry the authentication themselves.
    return { kind: known[0], auth: raw >= 1 && raw <= 4 ? known[1] : flag };
  }
  if (typeof raw === 'string' && PROXY_TEXTS.includes(raw)) return { kind: raw, auth: flag };
  return { kind: PROXY_UNKNOWN, auth: flag };
}

function write_proxy(form: EngineForm, proxyRaw: unknown): unknown {
  if (form.proxyType === PROXY_UNKNOWN) return proxyRaw;
  if (typeof proxyRaw === 'string') return form.proxyType;
  switch (form.proxyType) {
    case 'HTTP':
      return form.proxyAuth ? 3 : 1;
    case 'SOCKS5':
      return form.proxyAuth ? 4 : 2;
    case 'SOCKS4':
      return 5;
    default:
      return 0;
  }
}

/** Fills the form from the engine's preference object; a missing key takes its default. */
export function read_engine_form(P: Prefs): LoadedForm {
  const d = ENGINE_FORM_DEFAULTS;
  const proxy = read_proxy(P);
  const form: EngineForm = {
    savePath: text(P.save_path),
    tempPath: P.temp_path_enabled ? text(P.temp_path) : '',
    startStopped: bool(P.add_stopped_enabled ?? P.start_paused_enabled, false),
    preallocate: bool(P.preallocate_all, d.preallocate),
    incompleteExt: bool(P.incomplete_files_ext, d.incompleteExt),
    uploadMode: num(P.upload_disabled_mode, 0),
    dlLimit: kib(P.dl_limit),
    upLimit: kib(P.up_limit),
    altDlLimit: kib(P.alt_dl_limit),
    altUpLimit: kib(P.alt_up_limit),
    scheduler: bool(P.scheduler_enabled, d.scheduler),
    schedFrom: time(P.schedule_from_hour, P.schedule_from_min, 22),
    schedTo: time(P.schedule_to_hour, P.schedule_to_min, 8),
    listenPort: num(P.listen_port, 6881),
    protocol: num(P.bittorrent_protocol, 0),
    encryption: num(P.encryption, 0),
    upnp: bool(P.upnp, d.upnp),
    maxConnec: num(P.max_connec, 500),
    maxConnecTorrent: num(P.max_connec_per_torrent, 100),
    maxUploads: num(P.max_uploads, 20),
    maxUploadsTorrent: num(P.max_uploads_per_torrent, 5),
    memorySaver: num(P.async_io_threads, 10) <= 3,
    anonymous: bool(P.anonymous_mode, d.anonymous),
    proxyType: proxy.kind,
    proxyHost: text(P.proxy_ip),
    proxyPort: num(P.proxy_port, 1080),
    proxyAuth: proxy.auth,
    proxyUser: text(P.proxy_username),
    proxyPass: text(P.proxy_password),
    proxyPeers: bool(P.proxy_peer_connections, d.proxyPeers),
    proxyDns: bool(P.proxy_hostname_lookup, d.proxyDns),
    netInterface: text(P.current_network_interface),
    dht: bool(P.dht, d.dht),
    pex: bool(P.pex, d.pex),
    lsd: bool(P.lsd, d.lsd),
    queueing: bool(P.queueing_enabled, d.queueing),
    maxActiveDl: num(P.max_active_downloads, 3),
    maxActiveUp: num(P.max_active_uploads, 3),
    maxActiveTotal: num(P.max_active_torrents, 5),
    dontCountSlow: bool(P.dont_count_slow_torrents, d.dontCountSlow),
    maxRatioEnabled: bool(P.max_ratio_enabled, d.maxRatioEnabled),
    maxRatio: num(P.max_ratio, 1),
    maxSeedTimeEnabled: bool(P.max_seeding_time_enabled, d.maxSeedTimeEnabled),
    maxSeedTime: num(P.max_seeding_time, 1440),
    ratioAct: num(P.max_ratio_act, 0),
  };
  return { form, proxyRaw: P.proxy_type ?? 'None' };
}

/** Ticking a seeding limit while the engine holds none (-1) starts from a usable value. */
export function enable_ratio_limit(form: EngineForm, on: boolean): void {
  form.maxRatioEnabled = on;
  if (on && !(finite(form.maxRatio) && form.maxRatio >= 0)) form.maxRatio = ENGINE_FORM_DEFAULTS.maxRatio;
}

export function enable_seed_time_limit(form: EngineForm, on: boolean): void {
  form.maxSeedTimeEnabled = on;
  if (on && !(finite(form.maxSeedTime) && form.maxSeedTime >= 0)) form.maxSeedTime = ENGINE_FORM_DEFAULTS.maxSeedTime;
}

function split_time(value: string, hourDefault: number): [number, number] {
  const [h, m] = value.split(':');
  const hour = Number(h);
  const minute = Number(m);
  return [Number.isFinite(hour) ? hour : hourDefault, Number.isFinite(minute) ? minute : 0];
}

const clamp_port = (n: number) => Math.min(PORT_MAX, Math.max(PORT_MIN, Math.round(n)));

/** Builds the save object: every key, in the engine table's order. */
export function write_engine_prefs(form: EngineForm, loaded: LoadedForm, supportsUploadBlock: boolean): Prefs {
  // An emptied number field keeps what the engine held: the engine would store null as 0.
  const kept = (key: keyof EngineForm): number => {
    const v = form[key];
    if (finite(v)) return v;
    const before = loaded.form[key];
    return finite(before) ? before : (ENGINE_FORM_DEFAULTS[key] as number);
  };
  const limit = (key: keyof EngineForm): number => {
    const v = form[key];
    return Math.max(0, finite(v) ? v : 0) * KIB;
  };
  const seed_limit = (key: 'maxRatio' | 'maxSeedTime', enabled: boolean): number => {
    const v = kept(key);
    return enabled && v < 0 ? (ENGINE_FORM_DEFAULTS[key] as number) : v;
  };
  const tempPath = form.tempPath.trim();
  const [fromHour, fromMin] = split_time(form.schedFrom, 22);
  const [toHour, toMin] = split_time(form.schedTo, 8);
  const prefs: Prefs = {
    save_path: form.savePath.trim(),
    temp_path_enabled: tempPath !== '',
    temp_path: tempPath,
    add_stopped_enabled: form.startStopped,
    start_paused_enabled: form.startStopped,
    preallocate_all: form.preallocate,
    incomplete_files_ext: form.incompleteExt,
    dl_limit: limit('dlLimit'),
    up_limit: limit('upLimit'),
    alt_dl_limit: limit('altDlLimit'),
    alt_up_limit: limit('altUpLimit'),
    scheduler_enabled: form.scheduler,
    schedule_from_hour: fromHour,
    schedule_from_min: fromMin,
    schedule_to_hour: toHour,
    schedule_to_min: toMin,
    listen_port: clamp_port(kept('listenPort')),
    bittorrent_protocol: form.protocol,
    encryption: form.encryption,
    upnp: form.upnp,
    max_connec: kept('maxConnec'),
    max_connec_per_torrent: kept('maxConnecTorrent'),
    max_uploads: kept('maxUploads'),
    max_uploads_per_torrent: kept('maxUploadsTorrent'),
    async_io_threads: form.memorySaver ? 2 : 10,
    anonymous_mode: form.anonymous,
    proxy_type: write_proxy(form, loaded.proxyRaw),
    proxy_ip: form.proxyHost.trim(),
    proxy_port: clamp_port(kept('proxyPort')),
    proxy_auth_enabled: form.proxyType !== 'None' && form.proxyAuth,
    proxy_username: form.proxyUser,
    proxy_password: form.proxyPass,
    proxy_peer_connections: form.proxyPeers,
    proxy_hostname_lookup: form.proxyDns,
    current_network_interface: form.netInterface,
    dht: form.dht,
    pex: form.pex,
    lsd: form.lsd,
    queueing_enabled: form.queueing,
    max_active_downloads: kept('maxActiveDl'),
    max_active_uploads: kept('maxActiveUp'),
    max_active_torrents: kept('maxActiveTotal'),
    dont_count_slow_torrents: form.dontCountSlow,
    max_ratio_enabled: form.maxRatioEnabled,
    max_ratio: seed_limit('maxRatio', form.maxRatioEnabled),
    max_seeding_time_enabled: form.maxSeedTimeEnabled,
    max_seeding_time: seed_limit('maxSeedTime', form.maxSeedTimeEnabled),
    max_ratio_act: form.ratioAct,
  };
  if (supportsUploadBlock) prefs.upload_disabled_mode = form.uploadMode;
  return prefs;
}

/** The engine's interface list as records with a name and a value; anything else is left out. */
export function parse_interfaces(list: readonly unknown[]): NetworkInterface[] {
  const out: NetworkInterface[] = [];
  for (const item of list) {
    if (typeof item !== 'object' || item === null) continue;
    const { name, value } = item as Record<string, unknown>;
    if (typeof value !== 'string') continue;
    out.push({ name: typeof name === 'string' && name ? name : value, value });
  }
  return out;
}
