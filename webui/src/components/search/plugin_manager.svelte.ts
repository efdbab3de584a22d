// The plugin manager panel: the installed plugins and the ways to add more (addresses, picked files,
// dropped files). Every action marks the panel busy while it runs.
import type { StringKey } from '../../i18n';
import type { EngineApiType, SearchPlugin } from '../../api';
import type { ToastStore } from '../../stores';
import { count_installed, is_plugin_file, normalize_plugins, split_plugin_urls } from './plugins';
import { sleep } from '../common/sleep';

export const PLUGIN_INSTALL_SETTLE_MS = 1500;
/** An address is downloaded by the engine first, which may take longer than the settle time. */
export const PLUGIN_DOWNLOAD_WAIT_MS = 10000;
export const PLUGIN_RECHECK_MS = 500;

export interface PluginManagerDeps {
  api: Pick<EngineApiType, 'searchPlugins' | 'installPlugins' | 'uninstallPlugins'>;
  toasts: Pick<ToastStore, 'show'>;
  t: (key: StringKey, params?: Record<string, string | number>) => string;
  pick_plugin_files: () => Promise<string[]>;
  save_plugin_via_shell: (name: string, bytes: Uint8Array) => Promise<string>;
}

const is_address = (source: string) => /^https?:\/\//i.test(source);

export class PluginManagerState {
  plugins = $state.raw<SearchPlugin[]>([]);
  urlText = $state('');
  busy = $state(false);
  dragOver = $state(false);

  #deps: PluginManagerDeps;

  constructor(deps: PluginManagerDeps) {
    this.#deps = deps;
  }

  reload(): Promise<void> {
    return this.#busy(() => this.#reload());
  }

  /** Installs what the address box holds, then empties it. */
  addFromText(): Promise<void> {
    const sources = split_plugin_urls(this.urlText);
    if (sources.length === 0) return Promise.resolve();
    return this.#busy(async () => {
      await this.#install(sources);
      this.urlText = '';
    });
  }

  /** Installs sources named elsewhere (the default plugins), as the panel's own actions do. */
  install(sources: readonly string[]): Promise<void> {
    if (sources.length === 0) return Promise.resolve();
    return this.#busy(() => this.#install([...sources]));
  }

  pickFiles(): Promise<void> {
    return this.#busy(async () => {
      const paths = await this.#deps.pick_plugin_files();
      if (paths.length > 0) await this.#install(paths);
    });
  }

  /** Hands the dropped .py files to the shell, which saves them where the engine can read them. */
  dropFiles(files: readonly File[]): Promise<void> {
    const plugins = files.filter((f) => is_plugin_file(f.name));
    if (plugins.length === 0) return Promise.resolve();
    return this.#busy(async () => {
      const paths: string[] = [];
      for (const file of plugins) {
        let path = '';
        try {
          path = await this.#deps.save_plugin_via_shell(file.name, new Uint8Array(await file.arrayBuffer()));
        } catch {
          // An unreadable file is left out.
        }
        if (path) paths.push(path);
      }
      if (paths.length > 0) await this.#install(paths);
      else this.#failed();
    });
  }

  remove(plugin: SearchPlugin): Promise<void> {
    return this.#busy(async () => {
      try {
        await this.#deps.api.uninstallPlugins([plugin.name]);
      } catch {
        // The list below shows what the engine kept.
      }
      await this.#reload();
    });
  }

  async #busy(action: () => Promise<void>): Promise<void> {
    this.busy = true;
    try {
      await action();
    } finally {
      this.busy = false;
    }
  }

  async #read(): Promise<SearchPlugin[]> {
    try {
      return normalize_plugins(await this.#deps.api.searchPlugins());
    } catch {
      return [];
    }
  }

  async #reload(): Promise<void> {
    this.plugins = await this.#read();
  }

  async #install(sources: string[]): Promise<void> {
    const before = await this.#read();
    try {
      await this.#deps.api.installPlugins(sources);
    } catch {
      this.#failed();
      return;
    }
    await sleep(PLUGIN_INSTALL_SETTLE_MS);
    let after = await this.#read();
    // Addresses that have not turned up yet may still be downloading.
    if (sources.some(is_address)) {
      const deadline = Date.now() + PLUGIN_DOWNLOAD_WAIT_MS - PLUGIN_INSTALL_SETTLE_MS;
      while (count_installed(before, after) < sources.length && Date.now() < deadline) {
        await sleep(PLUGIN_RECHECK_MS);
        after = await this.#read();
      }
    }
    this.plugins = after;
    const n = count_installed(before, after);
    if (n > 0) this.#deps.toasts.show({ kind: 'success', title: this.#deps.t('search.plugin.addedN', { n }) });
    else this.#failed();
  }

  #failed(): void {
    this.#deps.toasts.show({ kind: 'error', title: this.#deps.t('search.plugin.addFailed') });
  }
}
