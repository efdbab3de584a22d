import { describe, expect, it, vi } from 'vitest';
import { create_plugin_bootstrap } from './bootstrap';
import { count_installed, is_plugin_file, normalize_plugins, split_plugin_urls } from './plugins';

describe('plugin lists', () => {
  it('keeps only a list, and only entries named by text', () => {
    expect(normalize_plugins({ name: 'x' })).toEqual([]);
    expect(normalize_plugins('[]')).toEqual([]);
    expect(normalize_plugins([null, 3, { name: 7 }, { fullName: 'y' }, { name: 'ok', enabled: false }])).toEqual([
      { name: 'ok', enabled: false },
    ]);
  });

  it.each([
    ['http://a/x.py, http://b/y.py', ['http://a/x.py', 'http://b/y.py']],
    ['a,b', ['a', 'b']],
    [' a \n\n b\t,,c ', ['a', 'b', 'c']],
    ['  \n , ', []],
  ])('splits %j', (text, sources) => {
    expect(split_plugin_urls(text)).toEqual(sources);
  });

  it('counts new and updated plugins, not the ones that stayed', () => {
    const before = [
      { name: 'a', version: '1.0' },
      { name: 'b', version: '2.1' },
    ];
    expect(count_installed(before, before)).toBe(0);
    expect(count_installed(before, [...before, { name: 'c', version: '1.0' }])).toBe(1);
    expect(count_installed(before, [{ name: 'a', version: '1.1' }, before[1]])).toBe(1);
    expect(count_installed(before, [before[0]])).toBe(0);
    expect(count_installed([], [{ name: 'x' }, { name: 'y' }])).toBe(2);
  });

  it.each([
    ['engine.py', true],
    ['ENGINE.PY', true],
    ['engine.py.txt', false],
    ['py', false],
  ])('%s is a plugin file: %s', (name, yes) => {
    expect(is_plugin_file(name)).toBe(yes);
  });
});

describe('default plugins', () => {
  function setup(plugins: unknown = [], sources = ['/opt/kivo/plugins/a.py', '/opt/kivo/plugins/b.py']) {
    const api = {
      searchPlugins: vi.fn(async () => plugins),
      installPlugins: vi.fn(async (_s: readonly string[]) => {}),
    };
    return { api, ...create_plugin_bootstrap(api, () => sources) };
  }

  it('installs the shipped plugins once, whoever asks and however often', async () => {
    const b = setup();
    await Promise.all([b.ensure_default_plugins(), b.install_plugins_if_none(), b.ensure_default_plugins()]);
    await b.install_plugins_if_none();
    expect(b.api.installPlugins).toHaveBeenCalledTimes(1);
    expect(b.api.installPlugins).toHaveBeenCalledWith(['/opt/kivo/plugins/a.py', '/opt/kivo/plugins/b.py']);
  });

  it('forgets a failed run, so the next call tries again, and passes the failure on', async () => {
    const b = setup();
    b.api.installPlugins.mockRejectedValueOnce(new Error('busy'));
    await expect(b.ensure_default_plugins()).rejects.toThrow('busy');
    await b.ensure_default_plugins();
    expect(b.api.installPlugins).toHaveBeenCalledTimes(2);
  });

  it('installs nothing when the engine has plugins, or nothing was shipped', async () => {
    const has = setup([{ name: 'x' }]);
    await has.install_plugins_if_none();
    expect(has.api.installPlugins).not.toHaveBeenCalled();
    const none = setup([], []);
    await none.install_plugins_if_none();
    expect(none.api.installPlugins).not.toHaveBeenCalled();
    // Asking would keep the engine busy running Python for nothing.
    expect(none.api.searchPlugins).not.toHaveBeenCalled();
  });

  it('installs the shipped plugins when their list arrives after a first call found none', async () => {
    const sources: string[] = [];
    const api = { searchPlugins: vi.fn(async () => []), installPlugins: vi.fn(async (_s: readonly string[]) => {}) };
    const b = create_plugin_bootstrap(api, () => sources);
    await b.install_plugins_if_none();
    sources.push('/opt/kivo/plugins/a.py');
    await b.ensure_default_plugins();
    await b.ensure_default_plugins();
    expect(api.installPlugins).toHaveBeenCalledTimes(1);
    expect(api.installPlugins).toHaveBeenCalledWith(['/opt/kivo/plugins/a.py']);
  });

  it('ignores every failure on the sign-in check', async () => {
    const b = setup();
    b.api.searchPlugins.mockRejectedValueOnce(new Error('409'));
    await expect(b.install_plugins_if_none()).resolves.toBeUndefined();
    b.api.installPlugins.mockRejectedValueOnce(new Error('409'));
    await expect(b.install_plugins_if_none()).resolves.toBeUndefined();
  });
});
