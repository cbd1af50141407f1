import { defineConfig } from '@playwright/test'

// Runs against the real server binary and a private MariaDB (see
// e2e/global-setup.ts); the browser is the system's Chromium, never a download.
export default defineConfig({
  testDir: 'e2e',
  testMatch: '**/*.e2e.ts',
  globalSetup: './e2e/global-setup.ts',
  outputDir: process.env.E2E_OUTPUT_DIR ?? 'test-results',
  timeout: 120_000,
  expect: { timeout: 15_000 },
  // Tests run side by side, each worker taking the next one; the day walks
  // are serial and stay whole. Every file works in organizations and users of
  // its own, set up per worker, so the tests do not meet.
  fullyParallel: true,
  workers: 2,
  retries: 0,
  reporter: [['list']],
  // Every test file on a desktop; the day walk also on a phone, where the menu is
  // a drawer and lists scroll within themselves. The phone's walk is listed
  // first so that it starts at once beside the desktop's tests instead of
  // running alone at the end.
  projects: [
    { name: 'phone', testMatch: 'day.e2e.ts', use: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true } },
    { name: 'desktop' },
  ],
  use: {
    browserName: 'chromium',
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
    viewport: { width: 1440, height: 900 },
    screenshot: 'only-on-failure',
    // A failure keeps its trace of actions, DOM snapshots and requests; the
    // screencast of every test would cost a third of the run's time.
    trace: { mode: 'retain-on-failure', screenshots: false },
    launchOptions: {
      executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
})
