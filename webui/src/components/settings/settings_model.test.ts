import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api';
import { SettingsModel, type SettingsDeps } from './settings_model.svelte';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setup(
  over: { prefs?: Record<string, unknown>; inShell?: boolean; dataDir?: string; autostart?: boolean } = {},
) {
  let autostartState = over.autostart ?? false;
  const inShell = over.inShell ?? true;
  const deps = {
    api: {
      getPreferences: vi.fn(async () => over.prefs ?? { save_path: '/dl', max_active_downloads: 4 }),
      setPreferences: vi.fn(async (_prefs: Record<string, unknown>) => {}),
      networkInterfaces: vi.fn(async () => [{ name: 'lo', value: 'lo' }] as unknown[]),
    },
    host: {
      install_kind: () => (inShell ? ('installed' as const) : null),
      autostart: {
        available: () => inShell,
        isEnabled: vi.fn(async () => autostartState),
        set: vi.fn(async (_on: boolean) => {}),
      },
      shell_version: vi.fn(() => (inShell ? '0.3.45' : '')),
      shell_data_dir: () => (inShell ? (over.dataDir ?? '/home/u/.local/share/app.kivo.desktop') : ''),
      set_default_handler: vi.fn(() => inShell),
      send_start_minimized: vi.fn(),
      shell_open_path: vi.fn(() => inShell),
      pick_folder: vi.fn(async () => ''),
      request_data_dir_change: vi.fn(),
    },
    prefs: { startMinimized: false, uploadWarnAck: false, save: vi.fn() },
    ui: { showSettings: true },
    torrents: { supportsUploadBlock: false, defaultSavePath: '/old', sendPendingDeletes: vi.fn(async () => {}) },
    confirm: vi.fn(() => true),
    wait: vi.fn(async () => {}),
    t: (key: string, params?: Record<string, string>) => (params ? `${key}:${params.detail}` : key),
  } satisfies SettingsDeps;
  const model = new SettingsModel(deps);
  return { model, deps, setAutostartState: (on: boolean) => (autostartState = on) };
}

describe('opening', () => {
  it('reads the engine, fills the form and the interface list', async () => {
    const { model, deps } = setup();
    await model.open();
    expect(model.loaded).toBe(true);
    expect(model.form.savePath).toBe('/dl');
    expect(model.form.maxActiveDl).toBe(4);
    await vi.waitFor(() => expect(model.interfaces).toEqual([{ name: 'lo', value: 'lo' }]));
    expect(deps.api.networkInterfaces).toHaveBeenCalledOnce();
  });

  it('a failed read marks the load failed, keeps the edits and refuses to save', async () => {
    const { model, deps } = setup();
    await model.open();
    model.form.listenPort = 7777;
    deps.api.getPreferences.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await model.open();
    expect([model.loaded, model.loadFailed, model.canSave]).toEqual([false, true, false]);
    expect(model.form.listenPort).toBe(7777);
    await model.save();
    expect(deps.api.setPreferences).not.toHaveBeenCalled();
  });

  it('a later opening reads over unsaved edits', async () => {
    const { model } = setup();
    await model.open();
    model.form.savePath = '/edited';
    await model.open();
    expect(model.form.savePath).toBe('/dl');
  });

  it('a read that ends after a newer opening is dropped', async () => {
    const { model, deps } = setup();
    const slow = deferred<Record<string, unknown>>();
    deps.api.getPreferences.mockReturnValueOnce(slow.promise);
    const first = model.open();
    const second = model.open();
    await second;
    slow.resolve({ save_path: '/stale' });
    await first;
    expect(model.form.savePath).toBe('/dl');
  });

  it('learns from the answer whether the engine blocks uploads', async () => {
    const { model, deps } = setup({ prefs: { upload_disabled_mode: 1 } });
    await model.open();
    expect(deps.torrents.supportsUploadBlock).toBe(true);
    expect(model.form.uploadMode).toBe(1);
    expect(Object.keys(model.savePayload()).at(-1)).toBe('upload_disabled_mode');
  });

  it('outside the shell there is no autostart and no version', async () => {
    const { model, deps } = setup({ inShell: false });
    await model.open();
    expect(model.autostartAvailable).toBe(false);
    expect(deps.host.autostart.isEnabled).not.toHaveBeenCalled();
    expect(model.versionText).toBe('');
    expect(model.logFolder()).toBe('');
  });

  it('the version is read again at an opening while it is empty', async () => {
    const { deps } = setup();
    deps.host.shell_version.mockReturnValue('');
    const fresh = new SettingsModel(deps);
    expect(fresh.versionText).toBe('');
    deps.host.shell_version.mockReturnValue('0.3.45');
    await fresh.open();
    expect(fresh.versionText).toBe('0.3.45');
  });
});

describe('saving', () => {
  it('an accepted save closes and points "open downloads" at the new folder', async () => {
    const { model, deps } = setup();
    await model.open();
    model.form.savePath = ' /new/downloads ';
    await model.save();
    expect(deps.api.setPreferences).toHaveBeenCalledOnce();
    expect(deps.ui.showSettings).toBe(false);
    expect(deps.torrents.defaultSavePath).toBe('/new/downloads');
    expect(model.saving).toBe(false);
  });

  it.each([
    ['a rejection shows the engine text and stays open', [new ApiError(400, 'no')], 'settings.saveRejected:no', 1],
    [
      'two unreachable attempts show the offline message',
      [new TypeError('x'), new TypeError('y')],
      'settings.saveOffline',
      2,
    ],
  ])('%s', async (_name, failures, message, calls) => {
    const { model, deps } = setup();
    await model.open();
    for (const f of failures) deps.api.setPreferences.mockRejectedValueOnce(f);
    await model.save();
    expect(model.saveError).toBe(message);
    expect(deps.api.setPreferences).toHaveBeenCalledTimes(calls);
    expect(deps.ui.showSettings).toBe(true);
    expect(deps.torrents.defaultSavePath).toBe('/old');
    expect([model.saving, model.canSave]).toEqual([false, true]);
  });

  it('closing clears the save error', async () => {
    const { model, deps } = setup();
    await model.open();
    deps.api.setPreferences.mockRejectedValueOnce(new ApiError(400, 'no'));
    await model.save();
    model.close();
    expect(model.saveError).toBe('');
    expect(deps.ui.showSettings).toBe(false);
  });

  it('a field with an error is not sent: its section is shown; a note does not stop the save', async () => {
    const { model, deps } = setup();
    await model.open();
    model.section = 'speed';
    model.form.savePath = '';
    model.form.dlLimit = 1.5;
    await model.save();
    expect(deps.api.setPreferences).not.toHaveBeenCalled();
    expect(model.section).toBe('downloads');
    expect(Object.keys(model.messages)).toEqual(['savePath', 'dlLimit']);

    model.form.savePath = '/dl';
    await model.save();
    expect(deps.api.setPreferences.mock.calls[0][0]).toMatchObject({ save_path: '/dl', dl_limit: 1024 });
  });

  it('a save still in flight when the dialog closes leaves the next opening alone', async () => {
    const { model, deps } = setup();
    await model.open();
    const answer = deferred<void>();
    deps.api.setPreferences.mockReturnValueOnce(answer.promise);
    const saving = model.save();
    expect(model.saving).toBe(true);
    model.close();
    expect(model.saving).toBe(false);
    deps.ui.showSettings = true;
    await model.open();
    answer.reject(new TypeError('late'));
    await saving;
    expect([deps.ui.showSettings, model.saveError, model.saving]).toEqual([true, '', false]);
  });

  it('the footer belongs to the four engine sections only', () => {
    const { model } = setup();
    const shown = (
      ['general', 'interface', 'behavior', 'downloads', 'speed', 'connection', 'bittorrent', 'about'] as const
    ).filter((id) => ((model.section = id), model.showsFooter));
    expect(shown).toEqual(['downloads', 'speed', 'connection', 'bittorrent']);
  });
});

describe('shell settings', () => {
  it('start with the system shows what the shell reports after the change', async () => {
    const { model, deps } = setup();
    await model.open();
    // The change fails: the shell still reports off.
    await model.setAutostart(true);
    expect(deps.host.autostart.set).toHaveBeenCalledWith(true);
    expect(model.autostartOn).toBe(false);
  });

  it('start with the system that took effect stays on', async () => {
    const { model, deps, setAutostartState } = setup();
    deps.host.autostart.set.mockImplementation(async (on: boolean) => void setAutostartState(on));
    await model.setAutostart(true);
    expect(model.autostartOn).toBe(true);
  });

  it('start minimized is stored and sent to the shell', () => {
    const { model, deps } = setup();
    model.setStartMinimized(true);
    expect(deps.prefs.startMinimized).toBe(true);
    expect(deps.prefs.save).toHaveBeenCalledOnce();
    expect(deps.host.send_start_minimized).toHaveBeenCalledWith(true);
  });

  it('the default handler reads "done" only once the shell took the request', () => {
    const inside = setup();
    inside.model.setDefaultHandler();
    expect(inside.model.defaultHandlerDone).toBe(true);
    const outside = setup({ inShell: false });
    outside.model.setDefaultHandler();
    expect(outside.model.defaultHandlerDone).toBe(false);
  });

  it.each([
    ['/home/u/.local/share/app.kivo.desktop', '/home/u/.local/share/app.kivo.desktop/logs'],
    ['/srv/kivo/', '/srv/kivo/logs'],
    ['C:\\Users\\u\\AppData\\Roaming\\app.kivo.desktop', 'C:\\Users\\u\\AppData\\Roaming\\app.kivo.desktop\\logs'],
  ])('the log folder of %s is %s', (dir, expected) => {
    const { model, deps } = setup({ dataDir: dir });
    model.openLogFolder();
    expect(deps.host.shell_open_path).toHaveBeenCalledWith(expected);
  });

  it.each([
    ['a picked folder, confirmed', '/mnt/new', true, ['/mnt/new']],
    ['a picked folder, not confirmed', '/mnt/new', false, []],
    ['no folder picked', '', true, []],
  ])('changing the data folder: %s', async (_name, picked, ok, sent) => {
    const { model, deps } = setup();
    deps.host.pick_folder.mockResolvedValue(picked);
    deps.confirm.mockReturnValue(ok);
    await model.changeDataFolder();
    expect(deps.host.request_data_dir_change.mock.calls.map((c: unknown[]) => c[0])).toEqual(sent);
    expect(deps.confirm).toHaveBeenCalledTimes(picked ? 1 : 0);
  });

  it('resetting the data folder asks first and sends the empty folder', async () => {
    const { model, deps } = setup();
    await model.resetDataFolder();
    expect(deps.confirm).toHaveBeenCalledWith('settings.dataResetConfirm');
    expect(deps.host.request_data_dir_change).toHaveBeenCalledWith('');
  });

  it('a data folder change restarts only after the deletes in their undo window were sent', async () => {
    const { model, deps } = setup();
    let sent!: () => void;
    deps.torrents.sendPendingDeletes.mockImplementation(() => new Promise<void>((r) => (sent = r)));
    deps.host.pick_folder.mockResolvedValue('/mnt/new');
    const changing = model.changeDataFolder();
    await vi.waitFor(() => expect(deps.torrents.sendPendingDeletes).toHaveBeenCalledOnce());
    expect(deps.host.request_data_dir_change).not.toHaveBeenCalled();
    sent();
    await changing;
    expect(deps.host.request_data_dir_change).toHaveBeenCalledWith('/mnt/new');
  });
});

describe('upload mode', () => {
  it('"Never" the first time asks; Cancel keeps the mode', async () => {
    const { model } = setup({ prefs: { upload_disabled_mode: 0 } });
    await model.open();
    model.chooseUploadMode(2);
    expect([model.uploadWarning, model.form.uploadMode]).toEqual([true, 0]);
    model.cancelUploadWarning();
    expect([model.uploadWarning, model.form.uploadMode]).toEqual([false, 0]);
  });

  it('"Turn it on" with "Don\'t show again" applies later choices without asking', async () => {
    const { model, deps } = setup({ prefs: { upload_disabled_mode: 0 } });
    await model.open();
    model.chooseUploadMode(2);
    model.uploadWarnDontShow = true;
    model.confirmUploadWarning();
    expect(model.form.uploadMode).toBe(2);
    expect(deps.prefs.uploadWarnAck).toBe(true);
    expect(deps.prefs.save).toHaveBeenCalledOnce();
    model.chooseUploadMode(1);
    expect([model.uploadWarning, model.form.uploadMode]).toEqual([false, 1]);
  });

  it('"Turn it on" alone asks again next time; "allowed" never asks', async () => {
    const { model, deps } = setup({ prefs: { upload_disabled_mode: 0 } });
    await model.open();
    model.chooseUploadMode(1);
    model.confirmUploadWarning();
    expect(deps.prefs.uploadWarnAck).toBe(false);
    model.chooseUploadMode(0);
    expect([model.uploadWarning, model.form.uploadMode]).toEqual([false, 0]);
    model.chooseUploadMode(2);
    expect(model.uploadWarning).toBe(true);
  });
});
