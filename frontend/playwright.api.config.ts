import { defineConfig } from '@playwright/test'

// The server's API description against the real server binary and a private
// MariaDB (see e2e/global-setup.ts); plain HTTP, no browser.
export default defineConfig({
  testDir: 'api',
  testMatch: '**/*.api.ts',
  globalSetup: './e2e/global-setup.ts',
  outputDir: process.env.API_TEST_OUTPUT_DIR ?? 'test-results-api',
  timeout: 120_000,
  fullyParallel: false,
  workers: 1,
  retries: 0,
  reporter: [['list']],
})
