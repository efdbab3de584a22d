import { describe, expect, it } from 'vitest';
import {
  count_text,
  is_real_tracker,
  real_tracker_urls,
  tracker_diff,
  tracker_lines,
  tracker_status,
} from './trackers';

describe('trackers', () => {
  it.each([
    [{ url: '** [DHT] **', tier: -1 }, false],
    [{ url: '** [PeX] **', tier: -1 }, false],
    [{ url: '** [LSD] **' }, false],
    [{ url: 'udp://t.example:6969/announce', tier: 0 }, true],
    [{ url: 'https://t.example/announce', tier: 1 }, true],
    // Text the engine took although it is no address: still the torrent's, so it can be removed.
    [{ url: 'notaurl', tier: 2 }, true],
    [{ url: 'wss://t.example/announce', tier: 0 }, true],
  ])('%j is real: %s', (tracker, real) => {
    expect(is_real_tracker(tracker)).toBe(real);
  });

  it('the editor text: CRLF or LF, trimmed, blank lines and repeats dropped', () => {
    expect(tracker_lines('udp://a\r\n\n  udp://a \nhttp://b\r\n\r\n')).toEqual(['udp://a', 'http://b']);
    expect(tracker_lines('')).toEqual([]);
  });

  it('saving removes what is not wanted and adds what is new', () => {
    const current = real_tracker_urls([{ url: '** [DHT] **', tier: -1 }, { url: 'udp://a' }, { url: 'udp://c' }]);
    expect(current).toEqual(['udp://a', 'udp://c']);
    expect(tracker_diff(current, tracker_lines('udp://a\n\nudp://a\nhttp://b'))).toEqual({
      remove: ['udp://c'],
      add: ['http://b'],
    });
    expect(tracker_diff(current, current)).toEqual({ remove: [], add: [] });
  });

  it.each([
    [0, 'tracker.disabled'],
    [2, 'tracker.working'],
    [4, 'tracker.notWorking'],
    [7, 'tracker.notContacted'],
    [undefined, 'tracker.notContacted'],
  ])('status %s reads as %s', (code, label) => {
    expect(tracker_status(code).label).toBe(label);
  });

  it.each([
    [-1, '—'],
    [0, '0'],
    [12, '12'],
    [undefined, '—'],
    [Number.NaN, '—'],
  ])('a count of %s shows %s', (n, text) => {
    expect(count_text(n)).toBe(text);
  });
});
