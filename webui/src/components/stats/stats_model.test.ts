import { describe, expect, it } from 'vitest';
import { connection_of, group_digits, read_stats } from './stats_model';

describe('connection_of', () => {
  it.each([
    ['connected', 'ok', 'stats.connected'],
    ['firewalled', 'warn', 'stats.firewalled'],
    ['disconnected', 'err', 'stats.disconnected'],
    ['Connected', 'err', 'stats.disconnected'],
    [undefined, 'err', 'stats.disconnected'],
  ])('%j is %s', (status, tone, label) => {
    expect(connection_of(status)).toEqual({ tone, label });
  });
});

describe('read_stats', () => {
  it('counts every missing number as 0 and a missing ratio as a dash', () => {
    expect(read_stats({})).toEqual({
      connection: { tone: 'err', label: 'stats.disconnected' },
      dlSpeed: 0,
      upSpeed: 0,
      sessionDl: 0,
      sessionUp: 0,
      allTimeDl: 0,
      allTimeUp: 0,
      ratio: '—',
      peers: 0,
      freeSpace: 0,
      dhtNodes: 0,
    });
  });

  it('takes the engine fields, the ratio text exactly as sent', () => {
    const s = read_stats({
      connection_status: 'firewalled',
      dl_info_speed: 10,
      up_info_speed: 20,
      dl_info_data: 30,
      up_info_data: 40,
      alltime_dl: 50,
      alltime_ul: 60,
      global_ratio: '1.50',
      total_peer_connections: 7,
      free_space_on_disk: -1,
      dht_nodes: 1234,
    });
    expect(s).toMatchObject({ dlSpeed: 10, upSpeed: 20, sessionDl: 30, sessionUp: 40, allTimeDl: 50, allTimeUp: 60 });
    expect(s).toMatchObject({ ratio: '1.50', peers: 7, freeSpace: -1, dhtNodes: 1234 });
    expect(read_stats({ global_ratio: 0 }).ratio).toBe('0');
    expect(read_stats({ dht_nodes: 'many' }).dhtNodes).toBe(0);
  });
});

describe('group_digits', () => {
  it('groups by the locale', () => {
    expect(group_digits(1234567, 'en-US')).toBe('1,234,567');
    expect(group_digits(1234567, 'de-DE')).toBe('1.234.567');
    expect(group_digits(0, 'en-US')).toBe('0');
  });
});
