import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  // Relative base: the engine serves the build from its alternative web-interface root.
  base: './',
  plugins: [tailwindcss(), svelte()],
  server: { host: '127.0.0.1', port: 5173 },
  build: {
    outDir: process.env.KIVO_WEBUI_OUT ?? 'dist/private',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts'],
    passWithNoTests: true,
  },
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
});
