import { describe, expect, it } from 'vitest';
import {
  check_engine_form,
  COUNT_MAX,
  ENGINE_FORM_DEFAULTS,
  INITIAL_LOAD,
  PROXY_UNKNOWN,
  enable_ratio_limit,
  enable_seed_time_limit,
  parse_interfaces,
  read_engine_form,
  write_engine_prefs,
  type EngineForm,
} from './engine_form';

const read = (P: Record<string, unknown>) => read_engine_form(P).form;
/** Reads P, changes the form, writes it back. */
function round_trip(P: Record<string, unknown>, edit: (f: EngineForm) => void = () => {}, upload = false) {
  const loaded = read_engine_form(P);
  const form = { ...loaded.form };
  edit(form);
  return write_engine_prefs(form, loaded, upload);
}

const TABLE_ORDER = [
  'save_path',
  'temp_path_enabled',
  'temp_path',
  'add_stopped_enabled',
  'start_paused_enabled',
  'preallocate_all',
  'incomplete_files_ext',
  'dl_limit',
  'up_limit',
  'alt_dl_limit',
  'alt_up_limit',
  'scheduler_enabled',
  'schedule_from_hour',
  'schedule_from_min',
  'schedule_to_hour',
  'schedule_to_min',
  'listen_port',
  'bittorrent_protocol',
  'encryption',
  'upnp',
  'max_connec',
  'max_connec_per_torrent',
  'max_uploads',
  'max_uploads_per_torrent',
  'async_io_threads',
  'anonymous_mode',
  'proxy_type',
  'proxy_ip',
  'proxy_port',
  'proxy_auth_enabled',
  'proxy_username',
  'proxy_password',
  'proxy_peer_connections',
  'proxy_hostname_lookup',
  'current_network_interface',
  'dht',
  'pex',
  'lsd',
  'queueing_enabled',
  'max_active_downloads',
  'max_active_uploads',
  'max_active_torrents',
  'dont_count_slow_torrents',
  'max_ratio_enabled',
  'max_ratio',
  'max_seeding_time_enabled',
  'max_seeding_time',
  'max_ratio_act',
];

describe('read_engine_form', () => {
  it('an empty answer gives the defaults of every field', () => {
    expect(read({})).toEqual(ENGINE_FORM_DEFAULTS);
  });

  it.each([
    ['limit 1536 B/s shows 2 KiB/s', { dl_limit: 1536 }, { dlLimit: 2 }],
    ['limit 1535 B/s shows 1 KiB/s', { up_limit: 1535 }, { upLimit: 1 }],
    ['4 I/O threads: memory saver off', { async_io_threads: 4 }, { memorySaver: false }],
    ['3 I/O threads: memory saver on', { async_io_threads: 3 }, { memorySaver: true }],
    ['start_paused only', { start_paused_enabled: true }, { startStopped: true }],
    [
      'add_stopped wins over start_paused',
      { add_stopped_enabled: false, start_paused_enabled: true },
      { startStopped: false },
    ],
    ['temp disabled hides its folder', { temp_path_enabled: false, temp_path: '/t' }, { tempPath: '' }],
    ['temp enabled shows its folder', { temp_path_enabled: true, temp_path: '/t' }, { tempPath: '/t' }],
    [
      'times with leading zeros',
      { schedule_from_hour: 7, schedule_from_min: 5, schedule_to_hour: 23 },
      { schedFrom: '07:05', schedTo: '23:00' },
    ],
    ['a number sent as text', { listen_port: '7000' }, { listenPort: 7000 }],
    ['a number that is no number takes the default', { max_connec: 'lots' }, { maxConnec: 500 }],
    ['a truthy boolean', { dht: 1, upnp: 0 }, { dht: true, upnp: false }],
  ])('%s', (_name, P, expected) => {
    expect(read(P)).toMatchObject(expected);
  });

  it.each([
    [0, 'None', false],
    [1, 'HTTP', false],
    [2, 'SOCKS5', false],
    [3, 'HTTP', true],
    [4, 'SOCKS5', true],
    [5, 'SOCKS4', false],
    [9, PROXY_UNKNOWN, false],
    ['None', 'None', false],
    ['SOCKS5', 'SOCKS5', false],
    ['Tor', PROXY_UNKNOWN, false],
  ])('proxy type %j reads as %s, authentication %s', (raw, kind, auth) => {
    expect(read({ proxy_type: raw, proxy_auth_enabled: false })).toMatchObject({ proxyType: kind, proxyAuth: auth });
  });

  it('an engine that writes proxy types as text keeps its own authentication flag', () => {
    expect(read({ proxy_type: 'HTTP', proxy_auth_enabled: true })).toMatchObject({
      proxyType: 'HTTP',
      proxyAuth: true,
    });
  });
});

describe('write_engine_prefs', () => {
  it('sends every key in table order, upload mode last and only when the engine has it', () => {
    expect(Object.keys(round_trip({}))).toEqual(TABLE_ORDER);
    expect(Object.keys(round_trip({}, undefined, true))).toEqual([...TABLE_ORDER, 'upload_disabled_mode']);
    expect(Object.values(round_trip({}))).not.toContain(null);
  });

  it('gives back an engine answer unchanged when nothing was edited, key for key', () => {
    const P = {
      save_path: '/dl',
      temp_path_enabled: true,
      temp_path: '/part',
      add_stopped_enabled: true,
      start_paused_enabled: true,
      preallocate_all: true,
      incomplete_files_ext: true,
      dl_limit: 1024,
      up_limit: 2048,
      alt_dl_limit: 3072,
      alt_up_limit: 4096,
      scheduler_enabled: true,
      schedule_from_hour: 1,
      schedule_from_min: 2,
      schedule_to_hour: 3,
      schedule_to_min: 4,
      listen_port: 7000,
      bittorrent_protocol: 1,
      encryption: 2,
      upnp: false,
      max_connec: 11,
      max_connec_per_torrent: 12,
      max_uploads: 13,
      max_uploads_per_torrent: 14,
      async_io_threads: 2,
      anonymous_mode: true,
      proxy_type: 4,
      proxy_ip: 'proxy.lan',
      proxy_port: 9050,
      proxy_auth_enabled: true,
      proxy_username: 'u',
      proxy_password: 'p',
      proxy_peer_connections: false,
      proxy_hostname_lookup: false,
      current_network_interface: 'tun0',
      dht: false,
      pex: false,
      lsd: false,
      queueing_enabled: true,
      max_active_downloads: 6,
      max_active_uploads: 7,
      max_active_torrents: 8,
      dont_count_slow_torrents: false,
      max_ratio_enabled: true,
      max_ratio: 2.5,
      max_seeding_time_enabled: true,
      max_seeding_time: 60,
      max_ratio_act: 1,
      upload_disabled_mode: 2,
    };
    expect(round_trip(P, undefined, true)).toEqual(P);
  });

  it.each<[string, Record<string, unknown>, (f: EngineForm) => void, Record<string, unknown>]>([
    ['1536 → 2 → 2048', { dl_limit: 1536 }, () => {}, { dl_limit: 2048 }],
    ['a negative limit saves 0', {}, (f) => (f.upLimit = -5), { up_limit: 0 }],
    ['an emptied limit saves 0', { alt_dl_limit: 10240 }, (f) => (f.altDlLimit = null), { alt_dl_limit: 0 }],
    ['threads 4 save 10', { async_io_threads: 4 }, () => {}, { async_io_threads: 10 }],
    ['threads 3 save 2', { async_io_threads: 3 }, () => {}, { async_io_threads: 2 }],
    [
      'start_paused only saves both keys',
      { start_paused_enabled: true },
      () => {},
      { add_stopped_enabled: true, start_paused_enabled: true },
    ],
    [
      'temp disabled',
      { temp_path_enabled: false, temp_path: '/t' },
      () => {},
      { temp_path_enabled: false, temp_path: '' },
    ],
    ['temp folder trimmed', {}, (f) => (f.tempPath = '  /tmp/x  '), { temp_path_enabled: true, temp_path: '/tmp/x' }],
    ['save path trimmed', {}, (f) => (f.savePath = ' /dl '), { save_path: '/dl' }],
    ['a cleared time saves 0:00', {}, (f) => (f.schedFrom = ''), { schedule_from_hour: 0, schedule_from_min: 0 }],
    [
      'a time without digits takes the defaults',
      {},
      (f) => (f.schedTo = 'x:y'),
      { schedule_to_hour: 8, schedule_to_min: 0 },
    ],
    [
      '23:30 to 07:15',
      {},
      (f) => ((f.schedFrom = '23:30'), (f.schedTo = '07:15')),
      { schedule_from_hour: 23, schedule_from_min: 30, schedule_to_hour: 7, schedule_to_min: 15 },
    ],
    [
      'proxy none with the box ticked: no authentication',
      { proxy_type: 0 },
      (f) => (f.proxyAuth = true),
      { proxy_type: 0, proxy_auth_enabled: false },
    ],
    ['proxy host trimmed', {}, (f) => (f.proxyHost = ' 10.0.0.1 '), { proxy_ip: '10.0.0.1' }],
    [
      'credentials kept while authentication is off',
      {},
      (f) => ((f.proxyUser = 'u'), (f.proxyPass = 'p')),
      { proxy_auth_enabled: false, proxy_username: 'u', proxy_password: 'p' },
    ],
  ])('%s', (_name, P, edit, expected) => {
    expect(round_trip(P, edit)).toMatchObject(expected);
  });

  it.each([
    ['listen port 70000', 'listenPort', 70000, 'listen_port', 65535],
    ['listen port -5', 'listenPort', -5, 'listen_port', 1],
    ['listen port 0', 'listenPort', 0, 'listen_port', 1],
    ['listen port 6881.6', 'listenPort', 6881.6, 'listen_port', 6882],
    ['proxy port 70000', 'proxyPort', 70000, 'proxy_port', 65535],
    ['proxy port 0', 'proxyPort', 0, 'proxy_port', 1],
  ] as const)('%s is held to 1..65535', (_name, field, value, key, expected) => {
    expect(round_trip({}, (f) => ((f as unknown as Record<string, number>)[field] = value))[key]).toBe(expected);
  });

  it.each([
    ['listening port', 'listenPort', 'listen_port', 51413],
    ['proxy port', 'proxyPort', 'proxy_port', 9050],
    ['max ratio', 'maxRatio', 'max_ratio', 2.5],
  ] as const)('an emptied %s keeps the engine value', (_name, field, key, engineValue) => {
    const P = { [key]: engineValue };
    expect(round_trip(P, (f) => ((f as unknown as Record<string, unknown>)[field] = null))[key]).toBe(engineValue);
  });

  it('an emptied field before any read keeps the default', () => {
    const form = { ...ENGINE_FORM_DEFAULTS, listenPort: null };
    expect(write_engine_prefs(form, INITIAL_LOAD, false).listen_port).toBe(6881);
  });

  it.each([
    [0, 'None', false, 0],
    [0, 'HTTP', false, 1],
    [0, 'SOCKS5', false, 2],
    [0, 'HTTP', true, 3],
    [0, 'SOCKS5', true, 4],
    [0, 'SOCKS4', true, 5],
    [4, 'None', true, 0],
    ['None', 'SOCKS5', true, 'SOCKS5'],
    ['HTTP', 'None', false, 'None'],
  ] as const)('engine proxy type %j, chosen %s with authentication %s, writes %j', (raw, kind, auth, expected) => {
    const out = round_trip({ proxy_type: raw }, (f) => ((f.proxyType = kind), (f.proxyAuth = auth)));
    expect(out.proxy_type).toBe(expected);
    expect(out.proxy_auth_enabled).toBe(kind !== 'None' && auth);
  });

  it.each([9, 'Tor', null])('an unknown proxy type %j goes back unchanged', (raw) => {
    const out = round_trip({ proxy_type: raw }, (f) => (f.proxyHost = 'h'));
    expect(out.proxy_type).toBe(raw ?? 'None');
  });

  it("a ticked seeding limit over the engine's -1 starts from 1 and 1440 minutes", () => {
    const loaded = read_engine_form({
      save_path: '/dl',
      max_ratio_enabled: false,
      max_ratio: -1,
      max_seeding_time_enabled: false,
      max_seeding_time: -1,
    });
    const form = { ...loaded.form };
    enable_ratio_limit(form, true);
    enable_seed_time_limit(form, true);
    expect([form.maxRatio, form.maxSeedTime]).toEqual([1, 1440]);
    expect(write_engine_prefs(form, loaded, false)).toMatchObject({
      max_ratio_enabled: true,
      max_ratio: 1,
      max_seeding_time_enabled: true,
      max_seeding_time: 1440,
    });
    // Emptied afterwards, it would send the engine's -1, which switches the limit off: refused.
    form.maxRatio = null;
    expect(check_engine_form(form, loaded)).toMatchObject([
      { field: 'maxRatio', key: 'settings.ratioRange', error: true },
    ]);
  });

  it('ticking a seeding limit keeps a value the engine already holds', () => {
    const form = read({ max_ratio: 2.5, max_seeding_time: 60 });
    enable_ratio_limit(form, true);
    enable_seed_time_limit(form, true);
    expect([form.maxRatio, form.maxSeedTime]).toEqual([2.5, 60]);
  });

  it("an unticked limit sends the engine's -1 back as it was", () => {
    expect(round_trip({ max_ratio: -1, max_seeding_time: -1 })).toMatchObject({ max_ratio: -1, max_seeding_time: -1 });
  });
});

describe('values the engine would not keep as typed', () => {
  type Edit = (f: EngineForm) => void;
  const messages = (P: Record<string, unknown>, edit: Edit) => {
    const loaded = read_engine_form({ save_path: '/dl', ...P });
    const form = { ...loaded.form };
    edit(form);
    return check_engine_form(form, loaded).map((m) => `${m.field} ${m.key}${m.error ? '' : ' (note)'} ${m.section}`);
  };

  it.each<[string, Record<string, unknown>, Edit, string[], Record<string, unknown>]>([
    // The engine takes these as a folder inside its own profile.
    ['an empty save path', {}, (f) => (f.savePath = '  '), ['savePath settings.savePathEmpty downloads'], {}],
    ['a relative save path', {}, (f) => (f.savePath = 'relative/dir'), ['savePath path.notAbsolute downloads'], {}],
    ["a Windows engine's path", {}, (f) => (f.savePath = 'D:\\Films'), [], { save_path: 'D:\\Films' }],
    // The engine stores 102399999998976 bytes/s as unlimited and 1.5 KiB/s as 1.
    [
      'a huge limit',
      {},
      (f) => (f.dlLimit = 99999999999),
      ['dlLimit limit.keptMax (note) speed'],
      { dl_limit: 2097151 * 1024 },
    ],
    [
      'a fractional limit',
      {},
      (f) => (f.altUpLimit = 1.5),
      ['altUpLimit limit.keptWhole (note) speed'],
      { alt_up_limit: 1024 },
    ],
    ['a negative limit', {}, (f) => (f.upLimit = -3), ['upLimit limit.keptUnlimited (note) speed'], { up_limit: 0 }],
    // Counts below the minimum or past 2^31-1 become the engine's -1 ("no limit").
    ['max connections -5', {}, (f) => (f.maxConnec = -5), ['maxConnec settings.countRange connection'], {}],
    ['max connections 0', {}, (f) => (f.maxConnec = 0), ['maxConnec settings.countRange connection'], {}],
    [
      'max connections 10^12',
      {},
      (f) => (f.maxConnecTorrent = 1e12),
      ['maxConnecTorrent settings.countRange connection'],
      {},
    ],
    ['upload slots 2.5', {}, (f) => (f.maxUploads = 2.5), ['maxUploads settings.countRange connection'], {}],
    ['max connections 2^31-1', {}, (f) => (f.maxConnec = COUNT_MAX), [], { max_connec: COUNT_MAX }],
    ['an emptied count: unlimited', {}, (f) => (f.maxUploadsTorrent = null), [], { max_uploads_per_torrent: -1 }],
    ['no active downloads at all', {}, (f) => (f.maxActiveDl = 0), [], { max_active_downloads: 0 }],
    [
      'max active torrents -2',
      {},
      (f) => (f.maxActiveTotal = -2),
      ['maxActiveTotal settings.countRange bittorrent'],
      {},
    ],
    // The engine stores a port past 65535 as it is and listens on none.
    ['listening port 70000', {}, (f) => (f.listenPort = 70000), ['listenPort settings.portRange connection'], {}],
    ['listening port 0', {}, (f) => (f.listenPort = 0), ['listenPort settings.portRange connection'], {}],
    ['listening port 6881.5', {}, (f) => (f.listenPort = 6881.5), ['listenPort settings.portRange connection'], {}],
    ['listening port 65535', {}, (f) => (f.listenPort = 65535), [], { listen_port: 65535 }],
    ['an emptied listening port', { listen_port: 51413 }, (f) => (f.listenPort = null), [], { listen_port: 51413 }],
    [
      'proxy port 70000',
      { proxy_type: 'SOCKS5' },
      (f) => (f.proxyPort = 70000),
      ['proxyPort settings.portRange connection'],
      {},
    ],
    ['proxy port 70000 with no proxy', {}, (f) => (f.proxyPort = 70000), [], {}],
    // A negative ratio or too many minutes switch the limit off in the engine.
    [
      'a ticked negative ratio',
      {},
      (f) => ((f.maxRatioEnabled = true), (f.maxRatio = -1)),
      ['maxRatio settings.ratioRange bittorrent'],
      {},
    ],
    ['an unticked negative ratio', {}, (f) => (f.maxRatio = -1), [], { max_ratio_enabled: false, max_ratio: -1 }],
    ['a ticked ratio of 0', {}, (f) => ((f.maxRatioEnabled = true), (f.maxRatio = 0)), [], { max_ratio: 0 }],
    [
      '10^12 minutes',
      {},
      (f) => ((f.maxSeedTimeEnabled = true), (f.maxSeedTime = 1e12)),
      ['maxSeedTime settings.minutesRange bittorrent'],
      {},
    ],
    [
      '1.5 minutes',
      {},
      (f) => ((f.maxSeedTimeEnabled = true), (f.maxSeedTime = 1.5)),
      ['maxSeedTime settings.minutesRange bittorrent'],
      {},
    ],
  ])('%s', (_name, P, edit, expected, written) => {
    expect(messages(P, edit)).toEqual(expected);
    expect(round_trip({ save_path: '/dl', ...P }, edit)).toMatchObject(written);
  });

  it.each([
    ['max_connec', 'maxConnec'],
    ['max_uploads_per_torrent', 'maxUploadsTorrent'],
    ['max_active_downloads', 'maxActiveDl'],
  ])("the engine's -1 in %s shows an empty field and goes back as -1", (key, field) => {
    const loaded = read_engine_form({ save_path: '/dl', [key]: -1 });
    expect((loaded.form as Record<string, unknown>)[field]).toBeNull();
    expect(write_engine_prefs(loaded.form, loaded, false)[key]).toBe(-1);
    expect(check_engine_form(loaded.form, loaded)).toEqual([]);
  });
});

describe('parse_interfaces', () => {
  it('keeps records with a value, naming them by the value when they have no name', () => {
    expect(parse_interfaces([{ name: 'lo', value: 'lo' }, { value: 'eth0' }, { name: 'x' }, 'wlan0', null])).toEqual([
      { name: 'lo', value: 'lo' },
      { name: 'eth0', value: 'eth0' },
    ]);
  });
});
