// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Host } from './host';
import { fake_ipc, load_shell } from './test_support';

const NOW = 1_700_000_000_123;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('command senders inside the shell', () => {
  it('a command reaches no click listener of the page, which would take it for a click outside its menu', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    // The link's click as the browser makes it: a click event at the link, which bubbles.
    const sent: (string | null)[] = [];
    vi.mocked(HTMLAnchorElement.prototype.click).mockImplementation(function (this: HTMLAnchorElement) {
      sent.push(this.getAttribute('href'));
      this.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    });
    const clicks = vi.fn();
    window.addEventListener('click', clicks, true);
    window.addEventListener('click', clicks);
    try {
      host.hide_to_tray();
      host.shell_open_path('/tmp/a');
      vi.advanceTimersToNextTimer();
      expect(sent).toEqual([`kivo-hide:${NOW}`, `kivo-open:${NOW}:%2Ftmp%2Fa`]);
      expect(clicks).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('click', clicks, true);
      window.removeEventListener('click', clicks);
    }
  });

  it('delivers five commands sent in one turn, one navigation per task, in order', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    host.hide_to_tray();
    host.send_close_to_tray(true);
    host.send_start_minimized(false);
    host.shell_open_path('/tmp/a');
    host.send_power_action('sleep');
    const seen: number[] = [];
    seen.push(assign.mock.calls.length);
    for (let i = 0; i < 5; i++) {
      vi.advanceTimersToNextTimer();
      seen.push(assign.mock.calls.length);
    }
    // One navigation in the calling turn, then one more per task, never two in one task.
    expect(seen).toEqual([1, 2, 3, 4, 5, 5]);
    expect(assign.mock.calls.map((c) => c[0])).toEqual([
      `kivo-hide:${NOW}`,
      `kivo-setclosetotray:${NOW}:1`,
      'kivo-setstartmin:0',
      `kivo-open:${NOW}:%2Ftmp%2Fa`,
      `kivo-power:${NOW}:sleep`,
    ]);
  });

  it('sends a lone command at once, and again at once once the queue is idle', async () => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    host.quit_app();
    expect(assign).toHaveBeenCalledTimes(1);
    vi.runAllTimers();
    host.hide_to_tray();
    expect(assign).toHaveBeenCalledTimes(2);
  });

  it.each([
    [
      'shell_open_path',
      (s: Shell) => s.shell_open_path('C:\\Down loads\\é:1'),
      `kivo-open:${NOW}:C%3A%5CDown%20loads%5C%C3%A9%3A1`,
      true,
    ],
    ['shell_reveal_path', (s: Shell) => s.shell_reveal_path("a'(b)"), `kivo-reveal:${NOW}:a'(b)`, true],
    ['set_default_handler', (s: Shell) => s.set_default_handler(), `kivo-setdefault:${NOW}`, true],
    [
      'request_data_dir_change',
      (s: Shell) => s.request_data_dir_change('D:/Kivo data'),
      'kivo-setdatadir:D%3A%2FKivo%20data',
      undefined,
    ],
    ['request_data_dir_change reset', (s: Shell) => s.request_data_dir_change(''), 'kivo-setdatadir:', undefined],
    ['send_start_minimized', (s: Shell) => s.send_start_minimized(true), 'kivo-setstartmin:1', undefined],
    ['send_close_to_tray', (s: Shell) => s.send_close_to_tray(false), `kivo-setclosetotray:${NOW}:0`, undefined],
    ['send_power_action', (s: Shell) => s.send_power_action('shutdown'), `kivo-power:${NOW}:shutdown`, undefined],
    ['quit_app', (s: Shell) => s.quit_app(), `kivo-quit:${NOW}`, undefined],
    [
      'acknowledge_pending_adds',
      (s: Shell) => s.acknowledge_pending_adds(['ab12-1', 'ab12-2']),
      `kivo-added:${NOW}:ab12-1,ab12-2`,
      undefined,
    ],
  ])('%s sends its payload', async (_name, send, url, result) => {
    const { host, assign } = await load_shell({ ipc: fake_ipc() });
    expect(send(host)).toBe(result);
    expect(assign.mock.calls).toEqual([[url]]);
  });
});

type Shell = Host;

describe('command senders outside the shell', () => {
  it('send nothing and report false', async () => {
    const { host, assign } = await load_shell();
    expect(host.picksPaths).toBe(false);
    expect(host.shell_open_path('/x')).toBe(false);
    expect(host.shell_reveal_path('/x')).toBe(false);
    expect(host.set_default_handler()).toBe(false);
    host.request_data_dir_change('');
    host.send_start_minimized(true);
    host.hide_to_tray();
    host.send_power_action('quit');
    host.send_close_to_tray(true);
    vi.runAllTimers();
    expect(assign).not.toHaveBeenCalled();
  });

  it('quit_app closes the browser window instead', async () => {
    const { host, assign } = await load_shell();
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    host.quit_app();
    expect(close).toHaveBeenCalledOnce();
    expect(assign).not.toHaveBeenCalled();
  });
});

describe('injected values', () => {
  afterEach(() => {
    const g = globalThis as unknown as Record<string, unknown>;
    delete g.__KIVO_VERSION__;
    delete g.__KIVO_PORTABLE__;
    delete g.__KIVO_DATADIR__;
    delete g.__KIVO_DATADIR_REFUSED__;
  });

  const read = (h: Host) => [h.shell_version(), h.install_kind(), h.shell_data_dir(), h.shell_data_dir_refusal()];
  const REFUSED = { folder: '/srv/shared', reason: 'writable-by-all' };
  const INJECTED = {
    __KIVO_VERSION__: '0.3.45',
    __KIVO_PORTABLE__: true,
    __KIVO_DATADIR__: 'C:\\Kivo\\data',
    __KIVO_DATADIR_REFUSED__: REFUSED,
  };

  it('are read from the globals in the shell, with empty defaults when the shell set none', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    expect(read(host)).toEqual(['', 'installed', '', null]);
    Object.assign(globalThis, INJECTED);
    expect(read(host)).toEqual(['0.3.45', 'portable', 'C:\\Kivo\\data', REFUSED]);
  });

  it('take every reason the shell names for a folder it passed over', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    for (const reason of ['other-owner', 'writable-by-all', 'writable-by-group', 'link', 'relative', 'not-writable']) {
      Object.assign(globalThis, { __KIVO_DATADIR_REFUSED__: { folder: '/srv/shared', reason } });
      expect(host.shell_data_dir_refusal()).toEqual({ folder: '/srv/shared', reason });
    }
  });

  it('take no refused folder the page could not name a reason for', async () => {
    const { host } = await load_shell({ ipc: fake_ipc() });
    for (const value of [
      null,
      'x',
      { folder: '/a' },
      { folder: 5, reason: 'other-owner' },
      { folder: '/a', reason: 'antivirus' },
    ]) {
      Object.assign(globalThis, { __KIVO_DATADIR_REFUSED__: value });
      expect(host.shell_data_dir_refusal(), JSON.stringify(value)).toBeNull();
    }
  });

  it('are empty in a browser, whatever the page holds', async () => {
    const { host } = await load_shell();
    Object.assign(globalThis, INJECTED);
    expect(read(host)).toEqual(['', null, '', null]);
  });
});

describe('bytes_to_base64', () => {
  it('encodes every byte value, padded', async () => {
    const { module } = await load_shell();
    expect(module.bytes_to_base64(new Uint8Array([0xff]))).toBe('/w==');
    expect(module.bytes_to_base64(new Uint8Array([0, 0x80, 0xfe, 0x41, 0x42]))).toBe('AID+QUI=');
    expect(module.bytes_to_base64(new Uint8Array())).toBe('');
    // Longer than one conversion chunk: every byte survives the round trip.
    const big = Uint8Array.from({ length: 100_003 }, (_, i) => (i * 7) & 0xff);
    const back = Uint8Array.from(atob(module.bytes_to_base64(big)), (c) => c.charCodeAt(0));
    // Compared as one buffer: a deep equality of 100,000 elements takes seconds on a busy machine.
    expect(Buffer.from(back).equals(Buffer.from(big))).toBe(true);
  });
});
