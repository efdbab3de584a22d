// The fuzz loop of the .torrent reader (src/**/*.fuzz.ts): `npm run fuzz`, bounded by KIVO_WEB_FUZZ_SECONDS.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    // A process of its own, so that its processor time is the loop's alone.
    pool: 'forks',
    include: ['src/**/*.fuzz.ts'],
  },
});
