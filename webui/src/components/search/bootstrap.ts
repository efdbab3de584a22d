// A first set of search plugins for an engine that has none: the plugin files installed with the
// program. One run per page serves every caller; a failed run is forgotten so the next call retries.
import { EngineApi, type EngineApiType } from '../../api';
import { host } from '../../shell';
import { normalize_plugins } from './plugins';

type BootstrapApi = Pick<EngineApiType, 'searchPlugins' | 'installPlugins'>;

export function create_plugin_bootstrap(api: BootstrapApi, sources: () => string[]) {
  let run: Promise<void> | null = null;

  function ensure_default_plugins(): Promise<void> {
    if (run) return run;
    // The shell's list may arrive after the first call (it is injected once the page has loaded):
    // a run that had nothing to install is not kept.
    const shipped = sources();
    if (shipped.length === 0) return Promise.resolve();
    const current = api.installPlugins(shipped);
    run = current;
    current.catch(() => {
      if (run === current) run = null;
    });
    return current;
  }

  async function install_plugins_if_none(): Promise<void> {
    // Reading the plugin list makes the engine run Python, blocking its every answer meanwhile: with
    // nothing shipped there is nothing to install, so the engine is not asked.
    if (sources().length === 0) return;
    try {
      if (normalize_plugins(await api.searchPlugins()).length === 0) await ensure_default_plugins();
    } catch {
      // The search view checks again when it opens.
    }
  }

  return { ensure_default_plugins, install_plugins_if_none };
}

export const { ensure_default_plugins, install_plugins_if_none } = create_plugin_bootstrap(EngineApi, () =>
  host.shipped_plugin_sources(),
);
