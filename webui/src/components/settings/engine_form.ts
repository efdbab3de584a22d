// The engine form: one field per control of the engine sections, how it is filled from the engine's
// preferences, what its field says about a value the engine would not keep as typed, and how the
// whole form is written back.
import type { StringKey } from '../../i18n';
import { is_absolute_path } from '../common/native_path';
import { kept_kib, limit_note } from '../dialogs/limits';
import type { SectionId } from './sections';

export type ProxyKind = 'None' | 'SOCKS5' | 'HTTP' | 'SOCKS4';
/** A proxy type this page does not know: the engine's value goes back unchanged. */
export const PROXY_UNKNOWN = '?';

/** A number field holds null while it is empty. */
type Num = number | null;

type Prefs = Record<string, unknown>;

// The form's type comes from the table below, so a write rule sees the form as plain values.
type Values = Readonly<Record<string, unknown>>;

/** What a field's write rule may look at besides its own value. */
interface WriteContext {
  form: Values;
  loaded: { form: Values; proxyRaw: unknown };
  supportsUploadBlock: boolean;
}

/**
 * What a field says under it: a note when the engine will keep something else than what is typed,
 * an error when the value cannot be saved.
 */
export interface FieldMessage {
  key: StringKey;
  params?: Record<string, string | number>;
  error: boolean;
}

/** One field of the form: its start value, how it is filled from the engine and what it sends. */
interface Field<F extends string, V> {
  field: F;
  initial: V;
  read(P: Prefs): V;
  write(value: V, ctx: WriteContext): Prefs;
  check?(value: V, ctx: WriteContext): FieldMessage | null;
  /** The settings section that shows the field's messages; a field with `check` names it. */
  section?: SectionId;
}

const KIB = 1024;
const PORT_MIN = 1;
const PORT_MAX = 65535;
/** The engine keeps counts in a signed 32-bit integer; from 2³¹ up it stores "no limit". */
export const COUNT_MAX = 2 ** 31 - 1;

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function num(v: unknown, fallback: number): number {
  const n = Number(v ?? fallback);
  return Number.isFinite(n) ? n : fallback;
}

const text = (v: unknown): string => (v == null ? '' : String(v));
const bool = (v: unknown, fallback: boolean): boolean => Boolean(v ?? fallback);
const pad2 = (n: number) => String(n).padStart(2, '0');
const clamp_port = (n: number) => Math.min(PORT_MAX, Math.max(PORT_MIN, Math.round(n)));

// An emptied number field keeps what the engine held: the engine would store null as 0.
function kept(value: unknown, before: unknown, initial: number): number {
  if (finite(value)) return value;
  return finite(before) ? before : initial;
}

const custom = <F extends string, V>(
  field: F,
  initial: V,
  read: (P: Prefs) => V,
  write: (value: V, ctx: WriteContext) => Prefs,
): Field<F, V> => ({ field, initial, read, write });

// The plain fields: one engine key each, read with the field's start value as the default.
const checkbox = <F extends string>(field: F, key: string, initial: boolean): Field<F, boolean> => ({
  field,
  initial,
  read: (P) => bool(P[key], initial),
  write: (v) => ({ [key]: v }),
});
/** A choice list of numbers: sent as chosen. */
const choice = <F extends string>(field: F, key: string, initial = 0): Field<F, number> => ({
  field,
  initial,
  read: (P) => num(P[key], initial),
  write: (v) => ({ [key]: v }),
});
/** A number field: emptied, it sends what the engine held. */
const count = <F extends string>(field: F, key: string, initial: number): Field<F, Num> => ({
  field,
  initial,
  read: (P) => num(P[key], initial),
  write: (v, { loaded }) => ({ [key]: kept(v, loaded.form[field], initial) }),
});
/**
 * A port number field: emptied, it sends what the engine held. The engine stores a port past 65535
 * as it is and then listens on none, so a port outside 1..65535, or not whole, is refused at the
 * field (`when`: only while the port is in use).
 */
const port = <F extends string>(
  field: F,
  key: string,
  initial: number,
  section: SectionId,
  when: (form: Values) => boolean = () => true,
): Field<F, Num> => ({
  ...count(field, key, initial),
  section,
  write: (v, { loaded }) => ({ [key]: clamp_port(kept(v, loaded.form[field], initial)) }),
  check: (v, { form }) =>
    v === null || !when(form) || (Number.isInteger(v) && v >= PORT_MIN && v <= PORT_MAX)
      ? null
      : { key: 'settings.portRange', params: { min: PORT_MIN, max: PORT_MAX }, error: true },
});
/**
 * A count whose "no limit" is the engine's -1: shown as an empty field, whose hint says so, and sent
 * back as -1. The engine turns anything below `min`, and anything too large, into -1 without a word,
 * so such a value is refused at the field.
 */
const open_count = <F extends string>(
  field: F,
  key: string,
  initial: number,
  min: number,
  section: SectionId,
): Field<F, Num> => ({
  field,
  initial,
  section,
  read: (P) => {
    const n = num(P[key], initial);
    return n < min ? null : n;
  },
  write: (v) => ({ [key]: finite(v) ? v : -1 }),
  check: (v) =>
    v === null || (Number.isInteger(v) && v >= min && v <= COUNT_MAX)
      ? null
      : { key: 'settings.countRange', params: { min, max: COUNT_MAX.toLocaleString() }, error: true },
});
/**
 * A speed limit in KiB/s; the engine's value is bytes/s. Sent as the engine keeps it: whole KiB/s,
 * at most the largest it keeps, 0 when emptied or below 0; the field says so when that differs.
 */
const kib = <F extends string>(field: F, key: string): Field<F, Num> => ({
  field,
  initial: 0,
  section: 'speed',
  read: (P) => Math.round(num(P[key], 0) / KIB),
  write: (v) => ({ [key]: kept_kib(v) * KIB }),
  check: (v) => {
    const note = limit_note(v);
    return note && { key: note.key, params: note.params, error: false };
  },
});
const line = <F extends string>(field: F, key: string, trim = false): Field<F, string> => ({
  field,
  initial: '',
  read: (P) => text(P[key]),
  write: (v) => ({ [key]: trim ? v.trim() : v }),
});
/** A schedule time "hh:mm" kept as two engine keys. */
const clock = <F extends string>(field: F, keys: string, hourDefault: number): Field<F, string> => ({
  field,
  initial: `${pad2(hourDefault)}:00`,
  read: (P) => `${pad2(num(P[`${keys}_hour`], hourDefault))}:${pad2(num(P[`${keys}_min`], 0))}`,
  write: (v) => {
    const [h, m] = v.split(':');
    const hour = Number(h);
    const minute = Number(m);
    return {
      [`${keys}_hour`]: Number.isFinite(hour) ? hour : hourDefault,
      [`${keys}_min`]: Number.isFinite(minute) ? minute : 0,
    };
  },
});
/**
 * A seeding limit. The engine takes a value below 0 (or minutes past its integer) as "no limit" and
 * unticks the box, so while it is ticked such a value is refused at the field.
 */
const seed_limit = <F extends 'maxRatio' | 'maxSeedTime'>(
  field: F,
  key: string,
  initial: number,
  enabled: 'maxRatioEnabled' | 'maxSeedTimeEnabled',
  whole: boolean,
): Field<F, Num> => ({
  ...count(field, key, initial),
  section: 'bittorrent',
  check: (v, { form, loaded }) => {
    if (!form[enabled]) return null;
    const value = kept(v, loaded.form[field], initial);
    if (whole) {
      return Number.isInteger(value) && value >= 0 && value <= COUNT_MAX
        ? null
        : { key: 'settings.minutesRange', params: { max: COUNT_MAX.toLocaleString() }, error: true };
    }
    return value >= 0 ? null : { key: 'settings.ratioRange', error: true };
  },
});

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

function write_proxy(form: Values, proxyRaw: unknown): unknown {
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

/** Every field, in the order the save object holds the engine's keys. */
const FIELDS = [
  {
    ...line('savePath', 'save_path', true),
    section: 'downloads' as const,
    // The engine takes an empty or relative default folder as one inside its own profile.
    check: (v: string): FieldMessage | null => {
      if (!v.trim()) return { key: 'settings.savePathEmpty', error: true };
      return is_absolute_path(v.trim()) ? null : { key: 'path.notAbsolute', error: true };
    },
  },
  custom(
    'tempPath',
    '',
    (P) => (P.temp_path_enabled ? text(P.temp_path) : ''),
    (v) => ({ temp_path_enabled: v.trim() !== '', temp_path: v.trim() }),
  ),
  custom(
    'startStopped',
    false,
    (P) => bool(P.add_stopped_enabled ?? P.start_paused_enabled, false),
    (v) => ({ add_stopped_enabled: v, start_paused_enabled: v }),
  ),
  checkbox('preallocate', 'preallocate_all', false),
  checkbox('incompleteExt', 'incomplete_files_ext', false),
  kib('dlLimit', 'dl_limit'),
  kib('upLimit', 'up_limit'),
  kib('altDlLimit', 'alt_dl_limit'),
  kib('altUpLimit', 'alt_up_limit'),
  checkbox('scheduler', 'scheduler_enabled', false),
  clock('schedFrom', 'schedule_from', 22),
  clock('schedTo', 'schedule_to', 8),
  port('listenPort', 'listen_port', 6881, 'connection'),
  choice('protocol', 'bittorrent_protocol'),
  choice('encryption', 'encryption'),
  checkbox('upnp', 'upnp', true),
  open_count('maxConnec', 'max_connec', 500, 1, 'connection'),
  open_count('maxConnecTorrent', 'max_connec_per_torrent', 100, 1, 'connection'),
  open_count('maxUploads', 'max_uploads', 20, 1, 'connection'),
  open_count('maxUploadsTorrent', 'max_uploads_per_torrent', 5, 1, 'connection'),
  custom(
    'memorySaver',
    false,
    (P) => num(P.async_io_threads, 10) <= 3,
    (v) => ({ async_io_threads: v ? 2 : 10 }),
  ),
  checkbox('anonymous', 'anonymous_mode', false),
  // A `ProxyKind`, or `PROXY_UNKNOWN`.
  custom<'proxyType', string>(
    'proxyType',
    'None',
    (P) => read_proxy(P).kind,
    (_v, { form, loaded }) => ({ proxy_type: write_proxy(form, loaded.proxyRaw) }),
  ),
  line('proxyHost', 'proxy_ip', true),
  port('proxyPort', 'proxy_port', 1080, 'connection', (form) => form.proxyType !== 'None'),
  custom(
    'proxyAuth',
    false,
    (P) => read_proxy(P).auth,
    (v, { form }) => ({ proxy_auth_enabled: form.proxyType !== 'None' && v }),
  ),
  line('proxyUser', 'proxy_username'),
  line('proxyPass', 'proxy_password'),
  checkbox('proxyPeers', 'proxy_peer_connections', true),
  checkbox('proxyDns', 'proxy_hostname_lookup', true),
  line('netInterface', 'current_network_interface'),
  checkbox('dht', 'dht', true),
  checkbox('pex', 'pex', true),
  checkbox('lsd', 'lsd', true),
  checkbox('queueing', 'queueing_enabled', false),
  open_count('maxActiveDl', 'max_active_downloads', 3, 0, 'bittorrent'),
  open_count('maxActiveUp', 'max_active_uploads', 3, 0, 'bittorrent'),
  open_count('maxActiveTotal', 'max_active_torrents', 5, 0, 'bittorrent'),
  checkbox('dontCountSlow', 'dont_count_slow_torrents', true),
  checkbox('maxRatioEnabled', 'max_ratio_enabled', false),
  seed_limit('maxRatio', 'max_ratio', 1, 'maxRatioEnabled', false),
  checkbox('maxSeedTimeEnabled', 'max_seeding_time_enabled', false),
  seed_limit('maxSeedTime', 'max_seeding_time', 1440, 'maxSeedTimeEnabled', true),
  choice('ratioAct', 'max_ratio_act'),
  // Last, and only for an engine with the upload-blocking extension.
  custom(
    'uploadMode',
    0,
    (P) => num(P.upload_disabled_mode, 0),
    (v, { supportsUploadBlock }) => (supportsUploadBlock ? { upload_disabled_mode: v } : {}),
  ),
];

type AnyField = (typeof FIELDS)[number];

/** One value per control of the engine sections. */
export type EngineForm = { [E in AnyField as E['field']]: E['initial'] };

export const ENGINE_FORM_DEFAULTS: Readonly<EngineForm> = Object.freeze(
  Object.fromEntries(FIELDS.map((f) => [f.field, f.initial])) as EngineForm,
);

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

/** Fills the form from the engine's preference object; a missing key takes its default. */
export function read_engine_form(P: Prefs): LoadedForm {
  const form = Object.fromEntries(FIELDS.map((f) => [f.field, f.read(P)])) as EngineForm;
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

export interface FormMessage extends FieldMessage {
  field: keyof EngineForm;
  section: SectionId;
}

/** Every field's message, in the table's order; a form with an error is not saved. */
export function check_engine_form(form: EngineForm, loaded: LoadedForm): FormMessage[] {
  const ctx: WriteContext = { form, loaded, supportsUploadBlock: false };
  const out: FormMessage[] = [];
  for (const f of FIELDS) {
    if (!('check' in f) || !f.check) continue;
    if (!f.section) throw new Error(`engine form: the field ${f.field} has a check but no section`);
    const message = (f.check as (v: unknown, c: WriteContext) => FieldMessage | null)(form[f.field], ctx);
    if (message) out.push({ ...message, field: f.field, section: f.section });
  }
  return out;
}

/** Builds the save object: every key, in the engine table's order. */
export function write_engine_prefs(form: EngineForm, loaded: LoadedForm, supportsUploadBlock: boolean): Prefs {
  const ctx: WriteContext = { form, loaded, supportsUploadBlock };
  const prefs: Prefs = {};
  for (const f of FIELDS) Object.assign(prefs, (f.write as (v: unknown, c: WriteContext) => Prefs)(form[f.field], ctx));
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
