import { expect, test, type Page } from '@playwright/test'
import { gzipSync } from 'node:zlib'
import { adminPassword, apiLogin, baseURL, createCompany, screen, signedInState, unique } from './support'

// What a user waits for before the first screen works: the sign-in page, and
// for a returning user the dashboard. Its charts come after its figures.
const BUDGET_BYTES = 350 * 1024
const CHART_LIBRARY = /\/assets\/EChart-[^/]+\.js$/

// The gzip size of every script and style sheet the page receives, by path;
// `settled` once every body received so far is counted.
function transferSizes(page: Page): { sizes: Map<string, number>; settled: () => Promise<void> } {
  const sizes = new Map<string, number>()
  let reading = 0
  page.on('response', async (response) => {
    const url = new URL(response.url())
    if (!/\.(js|css)$/.test(url.pathname)) return
    reading++
    sizes.set(url.pathname, gzipSync(await response.body()).length)
    reading--
  })
  return { sizes, settled: () => expect.poll(() => reading).toBe(0) }
}

const kb = (bytes: number) => `${(bytes / 1024).toFixed(1)} KB`

function total(sizes: Map<string, number>, what: string): number {
  const js = [...sizes].filter(([path]) => path.endsWith('.js')).reduce((sum, [, size]) => sum + size, 0)
  const css = [...sizes].filter(([path]) => path.endsWith('.css')).reduce((sum, [, size]) => sum + size, 0)
  console.log(`${what}: ${sizes.size} files, JS ${kb(js)} + CSS ${kb(css)} gzip = ${kb(js + css)}`)
  return js + css
}

test('the sign-in page loads within its size budget', async ({ page }, testInfo) => {
  const { sizes, settled } = transferSizes(page)
  await page.goto(`${baseURL()}/login`, { waitUntil: 'networkidle' })
  await settled()
  await expect(page.getByRole('button', { name: '登录' })).toBeVisible()
  await screen(page, testInfo, '01-sign-in')
  expect(total(sizes, 'sign-in first load')).toBeLessThan(BUDGET_BYTES)
})

test('the dashboard shows its figures within the budget, its charts after', async ({ browser }, testInfo) => {
  const company = await createCompany(await apiLogin('admin', adminPassword()), unique('首屏'))
  const context = await browser.newContext({ storageState: await signedInState(browser, 'admin', adminPassword(), company.name) })
  const page = await context.newPage()
  const { sizes, settled } = transferSizes(page)
  // The chart library is held back until the figures are measured, so that
  // the figure counts exactly what the screen needed before it.
  let release!: () => void
  const released = new Promise<void>((resolve) => (release = resolve))
  let asked!: () => void
  const chartAsked = new Promise<void>((resolve) => (asked = resolve))
  await page.route(CHART_LIBRARY, async (route) => {
    asked()
    await released
    await route.continue()
  })

  await page.goto(baseURL())
  await expect(page.getByTestId('material-count')).toHaveText('0')
  await chartAsked
  await settled()
  const firstScreen = total(sizes, 'dashboard first load before its charts')

  release()
  await expect(page.locator('.chart canvas').first()).toBeVisible()
  await page.waitForLoadState('networkidle')
  await settled()
  const withCharts = total(sizes, 'dashboard with its charts')
  console.log(`chart library: ${kb(withCharts - firstScreen)} gzip`)
  await screen(page, testInfo, '02-dashboard')
  await context.close()
  expect(firstScreen).toBeLessThan(BUDGET_BYTES)
})
