// The search plugins offered to an engine that has none: two files in the plugin folder of the
// product's download site (a build setting). Installing a plugin runs its code on the engine's
// machine, so only an HTTPS site is offered, or plain HTTP on this computer's own loopback.

export const DEFAULT_PLUGIN_FILES = ['internetarchive.py', 'academictorrents.py'] as const;
const PLUGIN_FOLDER = '/uploads/kivo/plugins/';

const LOOPBACK_HOST = /^(localhost|127(\.\d{1,3}){3}|\[::1\])$/i;

/** The download site, when it may serve plugins; else null. */
export function plugin_site(url: string): URL | null {
  let site: URL;
  try {
    site = new URL(url);
  } catch {
    return null;
  }
  if (site.protocol === 'https:') return site;
  return site.protocol === 'http:' && LOOPBACK_HOST.test(site.hostname) ? site : null;
}

/** The addresses of the default plugins on `site`; none without a site. */
export function default_plugin_urls(site: URL | null): string[] {
  return site ? DEFAULT_PLUGIN_FILES.map((file) => new URL(PLUGIN_FOLDER + file, site).href) : [];
}

const SITE = plugin_site(__KIVO_DOWNLOAD_SITE_URL__);

export const DEFAULT_PLUGIN_URLS: readonly string[] = default_plugin_urls(SITE);
/** The site as the offer names it. */
export const DEFAULT_PLUGIN_SITE = SITE ? SITE.host : '';
