// The product's web site behind the about section's buttons (a build setting).

function parse(url: string): URL | null {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed : null;
  } catch {
    return null;
  }
}

const SITE = parse(__KIVO_SITE_URL__);

/** The site's address, or the empty text when the build set none that can be opened. */
export const SITE_URL = SITE ? SITE.href : '';
export const SITE_HOST = SITE ? SITE.host : '';
export const MANUAL_URL = SITE ? new URL('/manual', SITE).href : '';
/** The site's download page, where a failed update sends the user. */
export const DOWNLOAD_URL = SITE ? new URL('/#download', SITE).href : '';
