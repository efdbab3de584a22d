// The search view's own state while it shows: whether the engine can search at all, the first-run
// install of the shipped plugins, and the plugin manager panel.
import type { EngineApiType } from '../../api';
import { normalize_plugins } from './plugins';
import { sleep } from '../common/sleep';

export const DEFAULT_PLUGIN_SETTLE_MS = 2500;

export interface SearchViewDeps {
  api: Pick<EngineApiType, 'searchPlugins' | 'enableAllPlugins'>;
  ensure_default_plugins: () => Promise<void>;
}

export class SearchViewState {
  /** Null until the engine's plugin list has been read. */
  pluginsAvailable = $state<boolean | null>(null);
  installingDefaults = $state(false);
  managerOpen = $state(false);

  #deps: SearchViewDeps;

  constructor(deps: SearchViewDeps) {
    this.#deps = deps;
  }

  /**
   * Reads the engine's plugins, installs the shipped ones when there are none, and enables every
   * disabled plugin (the page offers no way to disable one).
   */
  prepare(): Promise<void> {
    return this.#check(true);
  }

  /** The same check after the plugin manager changed the list, without the first-run install. */
  recheck(): Promise<void> {
    return this.#check(false);
  }

  async #check(install_defaults: boolean): Promise<void> {
    const { api } = this.#deps;
    try {
      let plugins = normalize_plugins(await api.searchPlugins());
      if (plugins.length === 0 && install_defaults) {
        this.installingDefaults = true;
        await this.#deps.ensure_default_plugins();
        await sleep(DEFAULT_PLUGIN_SETTLE_MS);
        plugins = normalize_plugins(await api.searchPlugins());
        this.installingDefaults = false;
      }
      const disabled = plugins.filter((p) => p.enabled === false).map((p) => p.name);
      try {
        await api.enableAllPlugins(disabled);
      } catch {
        // Searching uses the enabled ones.
      }
      this.pluginsAvailable = plugins.length > 0;
    } catch {
      this.installingDefaults = false;
      this.pluginsAvailable = false;
    }
  }
}
