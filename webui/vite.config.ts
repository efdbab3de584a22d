import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  // Relative base: the engine serves the build from its alternative web-interface root.
  base: './',
  plugins: [tailwindcss(), svelte()],
  // The product's web site and its download site, build settings (KIVO_SITE_URL and
  // KIVO_DOWNLOAD_SITE_URL in CMake). An empty download site offers no default search plugins.
  define: {
    __KIVO_SITE_URL__: JSON.stringify(process.env.KIVO_SITE_URL || 'https://kivo.app'),
    __KIVO_DOWNLOAD_SITE_URL__: JSON.stringify(process.env.KIVO_DOWNLOAD_SITE_URL ?? 'https://download.kivo.io'),
  },
  server: { host: '127.0.0.1', port: 5173 },
  build: {
    outDir: process.env.KIVO_WEBUI_OUT ?? 'dist/private',
    emptyOutDir: true,
  },
  test: {
    // Files that need a page (the DOM, storage, events) say so in their first line:
    // "// @vitest-environment jsdom".
    environment: 'node',
    include: ['src/**/*.test.ts'],
    passWithNoTests: true,
  },
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
});
