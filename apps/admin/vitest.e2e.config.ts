import { defineConfig } from 'vitest/config';

// Browser tests: Debian's Chromium driven by playwright-core against a built
// page and the real local backend (tools/gx/suites/50-browser.sh sets them up).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.test.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
