import { File as NodeFile } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchPlugin } from '../../api';
import type { Toast } from '../../stores';
import { PLUGIN_DOWNLOAD_WAIT_MS, PLUGIN_INSTALL_SETTLE_MS, PluginManagerState } from './plugin_manager.svelte';

/** An engine that installs the sources named in `installable` (by their last path piece). */
function setup(installable: string[] = []) {
  let plugins: SearchPlugin[] = [{ name: 'old', version: '1.0' }];
  const api = {
    searchPlugins: vi.fn(async () => plugins),
    installPlugins: vi.fn(async (sources: readonly string[]) => {
      const added = sources
        .map((s) => s.split('/').pop()!.replace(/\.py$/i, ''))
        .filter((n) => installable.includes(n))
        .map((name) => ({ name, version: '1.0' }));
      setTimeout(() => (plugins = [...plugins, ...added]), 100);
    }),
    uninstallPlugins: vi.fn(async (names: readonly string[]) => {
      plugins = plugins.filter((p) => !names.includes(p.name));
    }),
  };
  const deps = {
    api,
    toasts: { show: vi.fn((_toast: Omit<Toast, 'id'>) => 1) },
    t: (key: string, params?: Record<string, string | number>) => (params ? `${key} ${JSON.stringify(params)}` : key),
    pick_plugin_files: vi.fn(async () => [] as string[]),
    save_plugin_via_shell: vi.fn(async (name: string, _bytes: Uint8Array) => `/tmp/kivo-plugins/${name}`),
  };
  const manager = new PluginManagerState(deps);
  const toasts = () => deps.toasts.show.mock.calls.map((c) => c[0].title);
  return { api, deps, manager, toasts };
}

// jsdom's File cannot hand out its bytes; Node's can, as a browser's does.
const file = (name: string, body = '#VERSION: 1.0\n') => new NodeFile([body], name) as unknown as File;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('PluginManagerState', () => {
  it('sends "a,b" as two sources in one request and counts only what appeared', async () => {
    const { api, manager, toasts } = setup(['a']);
    manager.urlText = 'http://h/a.py,http://h/b.py';
    const done = manager.addFromText();
    expect(manager.busy).toBe(true);
    await vi.advanceTimersByTimeAsync(PLUGIN_DOWNLOAD_WAIT_MS);
    await done;
    expect(api.installPlugins).toHaveBeenCalledTimes(1);
    expect(api.installPlugins).toHaveBeenCalledWith(['http://h/a.py', 'http://h/b.py']);
    expect(toasts()).toEqual(['search.plugin.addedN {"n":1}']);
    expect(manager.plugins.map((p) => p.name)).toEqual(['old', 'a']);
    expect([manager.urlText, manager.busy]).toEqual(['', false]);
  });

  it('reports both installed after the settle time when both appear', async () => {
    const { manager, toasts } = setup(['a', 'b']);
    manager.urlText = 'http://h/a.py http://h/b.py';
    const done = manager.addFromText();
    await vi.advanceTimersByTimeAsync(PLUGIN_INSTALL_SETTLE_MS);
    await done;
    expect(toasts()).toEqual(['search.plugin.addedN {"n":2}']);
  });

  it('says it failed when nothing appeared, and empties the box anyway', async () => {
    const { manager, toasts } = setup([]);
    manager.urlText = 'http://h/broken.py';
    const done = manager.addFromText();
    await vi.advanceTimersByTimeAsync(PLUGIN_DOWNLOAD_WAIT_MS);
    await done;
    expect(toasts()).toEqual(['search.plugin.addFailed']);
    expect(manager.urlText).toBe('');
  });

  it('says it failed when the engine refuses the request', async () => {
    const { api, manager, toasts } = setup(['a']);
    api.installPlugins.mockRejectedValueOnce(new Error('409'));
    manager.urlText = 'a';
    await manager.addFromText();
    expect(toasts()).toEqual(['search.plugin.addFailed']);
  });

  it('does nothing for a blank box or a cancelled picker', async () => {
    const { api, manager } = setup();
    manager.urlText = ' , \n';
    await manager.addFromText();
    await manager.pickFiles();
    expect(api.installPlugins).not.toHaveBeenCalled();
  });

  it('installs the picked files', async () => {
    const { api, deps, manager, toasts } = setup(['x']);
    deps.pick_plugin_files.mockResolvedValueOnce(['/home/u/x.py']);
    const done = manager.pickFiles();
    await vi.advanceTimersByTimeAsync(PLUGIN_INSTALL_SETTLE_MS);
    await done;
    expect(api.installPlugins).toHaveBeenCalledWith(['/home/u/x.py']);
    expect(toasts()).toEqual(['search.plugin.addedN {"n":1}']);
  });

  it('hands dropped .py files to the shell and installs what it saved', async () => {
    const { api, deps, manager } = setup(['one', 'TWO']);
    const done = manager.dropFiles([file('one.py'), file('notes.txt'), file('TWO.PY')]);
    await vi.advanceTimersByTimeAsync(PLUGIN_INSTALL_SETTLE_MS);
    await done;
    expect(deps.save_plugin_via_shell.mock.calls.map((c) => c[0])).toEqual(['one.py', 'TWO.PY']);
    expect(new TextDecoder().decode(deps.save_plugin_via_shell.mock.calls[0][1])).toBe('#VERSION: 1.0\n');
    expect(api.installPlugins).toHaveBeenCalledWith(['/tmp/kivo-plugins/one.py', '/tmp/kivo-plugins/TWO.PY']);
  });

  it('ignores a drop without .py files, and fails when the shell saved none', async () => {
    const { api, deps, manager, toasts } = setup();
    await manager.dropFiles([file('a.txt'), file('b.py.bak')]);
    expect(deps.save_plugin_via_shell).not.toHaveBeenCalled();
    expect(toasts()).toEqual([]);
    deps.save_plugin_via_shell.mockResolvedValue('');
    await manager.dropFiles([file('a.py')]);
    expect(api.installPlugins).not.toHaveBeenCalled();
    expect(toasts()).toEqual(['search.plugin.addFailed']);
  });

  it('removes a plugin and shows what the engine kept; a failure changes nothing else', async () => {
    const { api, manager } = setup();
    await manager.reload();
    expect(manager.plugins.map((p) => p.name)).toEqual(['old']);
    await manager.remove(manager.plugins[0]);
    expect(api.uninstallPlugins).toHaveBeenCalledWith(['old']);
    expect(manager.plugins).toEqual([]);
    api.uninstallPlugins.mockRejectedValueOnce(new Error('x'));
    await expect(manager.remove({ name: 'gone' })).resolves.toBeUndefined();
  });

  it('shows an empty list when the list cannot be read', async () => {
    const { api, manager } = setup();
    api.searchPlugins.mockRejectedValueOnce(new Error('x'));
    await manager.reload();
    expect(manager.plugins).toEqual([]);
  });
});
