/// <reference types="svelte" />
/// <reference types="vite/client" />

/** The product's web site, set by the build. */
declare const __KIVO_SITE_URL__: string;
/** The product's download site, set by the build; may be empty. */
declare const __KIVO_DOWNLOAD_SITE_URL__: string;
