// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fake_ipc, load_shell } from './test_support';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('shell_invoke', () => {
  it('rejects outside the shell and forwards inside', async () => {
    await load_shell();
    const outside = await import('./services');
    await expect(outside.shell_invoke('x')).rejects.toThrow(/not running in the Kivo desktop app/);
    const ipc = fake_ipc(() => 7);
    await load_shell({ ipc });
    const inside = await import('./services');
    expect(await inside.shell_invoke('plugin:x|y', { a: 1 })).toBe(7);
    expect(ipc.invoke).toHaveBeenCalledWith('plugin:x|y', { a: 1 });
  });
});

describe('main_window_controls', () => {
  it('prefers the API object’s current window', async () => {
    const win = { minimize: vi.fn(), toggleMaximize: vi.fn(), close: vi.fn() };
    const { host } = await load_shell({ ipc: fake_ipc(), api: { window: { getCurrentWindow: () => win } } });
    expect(host.main_window_controls()).toBe(win);
  });

  it('falls back to window commands for "main" over IPC, and to null without a shell', async () => {
    const ipc = fake_ipc(() => 'ignored');
    const { host } = await load_shell({ ipc });
    const controls = host.main_window_controls()!;
    expect(await controls.minimize()).toBeUndefined();
    await controls.toggleMaximize();
    await controls.close();
    expect(ipc.invoke.mock.calls).toEqual([
      ['plugin:window|minimize', { label: 'main' }],
      ['plugin:window|toggle_maximize', { label: 'main' }],
      ['plugin:window|close', { label: 'main' }],
    ]);
    expect((await load_shell()).host.main_window_controls()).toBeNull();
  });
});

describe('listen_shell_event', () => {
  it('hands the event payload to the handler; nothing without the event module', async () => {
    let registered: ((e: { payload: unknown }) => void) | undefined;
    const listen = vi.fn((_name: string, h: (e: { payload: unknown }) => void) => {
      registered = h;
      return Promise.resolve(() => {});
    });
    const { host } = await load_shell({ ipc: fake_ipc(), api: { event: { listen } } });
    const handler = vi.fn();
    host.listen_shell_event('kivo:tray', handler);
    expect(listen.mock.calls[0][0]).toBe('kivo:tray');
    registered!({ payload: 'start-all' });
    expect(handler).toHaveBeenCalledWith('start-all');

    const bare = await load_shell({ ipc: fake_ipc() });
    expect(() => bare.host.listen_shell_event('kivo:tray', handler)).not.toThrow();
  });
});

describe('open_external_url', () => {
  it('navigates inside the shell and never calls the opener command, which refuses every URL', async () => {
    vi.useFakeTimers();
    const ipc = fake_ipc();
    const { host, assign } = await load_shell({ ipc });
    host.open_external_url('https://example.org/a');
    expect(assign).toHaveBeenCalledWith('https://example.org/a');
    expect(ipc.invoke).not.toHaveBeenCalled();
    vi.runAllTimers();
    assign.mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(() => host.open_external_url('https://example.org/b')).not.toThrow();
    expect(ipc.invoke).not.toHaveBeenCalled();
  });

  it('opens a new browsing context outside the shell', async () => {
    const { host, assign } = await load_shell();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    host.open_external_url('https://example.org/');
    expect(open).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener');
    expect(assign).not.toHaveBeenCalled();
  });

  it('opens nothing but http and https links, in the shell or not', async () => {
    const refused = [
      'javascript:alert(1)',
      'JavaScript:alert(1)',
      'file:///etc/passwd',
      'data:text/html,x',
      'magnet:?xt=1',
      'nope',
    ];
    for (const ipc of [fake_ipc(), undefined]) {
      const { host, assign } = await load_shell(ipc ? { ipc } : {});
      const open = vi.spyOn(window, 'open').mockReturnValue(null);
      for (const url of refused) host.open_external_url(url);
      expect(assign).not.toHaveBeenCalled();
      expect(open).not.toHaveBeenCalled();
      open.mockRestore();
    }
  });
});

describe('show_desktop_notification inside the shell', () => {
  it.each([
    ['already granted', { is_permission_granted: true }, true],
    ['granted on request', { is_permission_granted: false, request_permission: 'granted' }, true],
    ['refused on request', { is_permission_granted: false, request_permission: 'denied' }, false],
  ])('%s', async (_n, answers: Record<string, unknown>, shown) => {
    const ipc = fake_ipc((cmd) => answers[cmd.replace('plugin:notification|', '')]);
    const { host } = await load_shell({ ipc });
    await host.show_desktop_notification('Download complete', 'ubuntu.iso');
    const notify = ipc.invoke.mock.calls.find((c) => c[0] === 'plugin:notification|notify');
    expect(notify ? notify[1] : null).toEqual(
      shown ? { options: { title: 'Download complete', body: 'ubuntu.iso' } } : null,
    );
  });

  it('swallows every failure', async () => {
    const ipc = fake_ipc(() => {
      throw new Error('no service');
    });
    const { host } = await load_shell({ ipc });
    await expect(host.show_desktop_notification('t', 'b')).resolves.toBeUndefined();
  });
});

describe('show_desktop_notification outside the shell', () => {
  function fake_notification(permission: string, answer = 'granted') {
    const shown: unknown[] = [];
    const N = vi.fn(function (this: unknown, title: string, opts: unknown) {
      shown.push([title, opts]);
    }) as unknown as { permission: string; requestPermission: () => Promise<string> };
    N.permission = permission;
    N.requestPermission = vi.fn(async () => answer);
    vi.stubGlobal('Notification', N);
    return { N, shown };
  }

  it.each([
    ['granted', 'granted', 'granted', 1, false],
    ['default, then granted', 'default', 'granted', 1, true],
    ['default, then refused', 'default', 'denied', 0, true],
    ['denied', 'denied', 'granted', 0, false],
  ])('%s', async (_n, permission, answer, count, asked) => {
    const { host } = await load_shell();
    const { N, shown } = fake_notification(permission, answer);
    await host.show_desktop_notification('T', 'B');
    expect(shown.length).toBe(count);
    if (count) expect(shown[0]).toEqual(['T', { body: 'B' }]);
    expect(vi.mocked(N.requestPermission).mock.calls.length > 0).toBe(asked);
  });
});

describe('AutostartControl', () => {
  it('asks the autostart service and hides its failures', async () => {
    const ipc = fake_ipc((cmd) => {
      if (cmd === 'plugin:autostart|is_enabled') return true;
      throw new Error('refused');
    });
    const { host } = await load_shell({ ipc });
    expect(host.autostart.available()).toBe(true);
    expect(await host.autostart.isEnabled()).toBe(true);
    await expect(host.autostart.set(true)).resolves.toBeUndefined();
    await host.autostart.set(false);
    expect(ipc.invoke.mock.calls.map((c) => c[0])).toEqual([
      'plugin:autostart|is_enabled',
      'plugin:autostart|enable',
      'plugin:autostart|disable',
    ]);
  });

  it('is unavailable and off outside the shell', async () => {
    const { host } = await load_shell();
    expect(host.autostart.available()).toBe(false);
    expect(await host.autostart.isEnabled()).toBe(false);
    await expect(host.autostart.set(true)).resolves.toBeUndefined();
  });
});
