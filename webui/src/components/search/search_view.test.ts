import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PLUGIN_SETTLE_MS, SearchViewState } from './search_view.svelte';

function setup(lists: unknown[]) {
  const api = {
    searchPlugins: vi.fn(async () => (lists.length > 1 ? lists.shift() : lists[0])),
    enableAllPlugins: vi.fn(async (_names: readonly string[]) => {}),
  };
  const ensure_default_plugins = vi.fn(async () => {});
  return { api, ensure_default_plugins, view: new SearchViewState({ api, ensure_default_plugins }) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('SearchViewState.prepare', () => {
  it('enables every disabled plugin in one call', async () => {
    const { api, ensure_default_plugins, view } = setup([
      [
        { name: 'a', enabled: false },
        { name: 'b', enabled: true },
        { name: 'c', enabled: false },
      ],
    ]);
    await view.prepare();
    expect(api.enableAllPlugins).toHaveBeenCalledWith(['a', 'c']);
    expect(ensure_default_plugins).not.toHaveBeenCalled();
    expect(view.pluginsAvailable).toBe(true);
  });

  it('installs the defaults for an empty engine and shows the preparing state until 2.5 s later', async () => {
    const { api, ensure_default_plugins, view } = setup([[], [{ name: 'shipped', enabled: true }]]);
    const done = view.prepare();
    await vi.advanceTimersByTimeAsync(0);
    expect(ensure_default_plugins).toHaveBeenCalledTimes(1);
    expect(view.installingDefaults).toBe(true);
    await vi.advanceTimersByTimeAsync(DEFAULT_PLUGIN_SETTLE_MS - 1);
    expect(view.installingDefaults).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(view.installingDefaults).toBe(false);
    expect(view.pluginsAvailable).toBe(true);
    expect(api.searchPlugins).toHaveBeenCalledTimes(2);
  });

  it('knows the plugins are missing when none came, the list is no list, or a call failed', async () => {
    for (const reply of [[], 'Python not detected']) {
      const { view } = setup([reply]);
      const done = view.prepare();
      await vi.advanceTimersByTimeAsync(DEFAULT_PLUGIN_SETTLE_MS);
      await done;
      expect([view.pluginsAvailable, view.installingDefaults]).toEqual([false, false]);
    }
    const failing = setup([[]]);
    failing.ensure_default_plugins.mockRejectedValueOnce(new Error('409'));
    await failing.view.prepare();
    expect([failing.view.pluginsAvailable, failing.view.installingDefaults]).toEqual([false, false]);
  });

  it('ignores a failed enable', async () => {
    const { api, view } = setup([[{ name: 'a', enabled: false }]]);
    api.enableAllPlugins.mockRejectedValueOnce(new Error('x'));
    await view.prepare();
    expect(view.pluginsAvailable).toBe(true);
  });

  it('rechecks after the manager without installing defaults', async () => {
    const { ensure_default_plugins, view } = setup([[]]);
    await view.recheck();
    expect(ensure_default_plugins).not.toHaveBeenCalled();
    expect(view.pluginsAvailable).toBe(false);
  });
});
