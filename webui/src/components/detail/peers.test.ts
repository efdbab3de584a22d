import { describe, expect, it } from 'vitest';
import { country_flag, peer_list } from './peers';

describe('peers', () => {
  it.each([
    ['kr', '🇰🇷'],
    ['DE', '🇩🇪'],
    ['', ''],
    ['xyz', ''],
    ['1a', ''],
    [undefined, ''],
  ])('country %j shows %j', (code, flag) => {
    expect(country_flag(code)).toBe(flag);
  });

  it('takes the values of the reply’s peers object', () => {
    const p = { ip: '127.0.0.1', port: 1 };
    expect(peer_list({ peers: { '127.0.0.1:1': p }, rid: 1 })).toEqual([p]);
    expect(peer_list({ rid: 1 })).toEqual([]);
    expect(peer_list(null)).toEqual([]);
  });
});
