import { expect, test } from '@playwright/test'
import { gzipSync } from 'node:zlib'
import { baseURL, screen } from './support'

// The sign-in page is the first thing every user waits for.
const BUDGET_BYTES = 350 * 1024

test('the sign-in page loads within its size budget', async ({ page }, testInfo) => {
  const sizes = new Map<string, number>()
  page.on('response', async (response) => {
    const url = new URL(response.url())
    if (!/\.(js|css)$/.test(url.pathname)) return
    sizes.set(url.pathname, gzipSync(await response.body()).length)
  })
  await page.goto(`${baseURL()}/login`, { waitUntil: 'networkidle' })
  await expect(page.getByRole('button', { name: '登录' })).toBeVisible()
  await screen(page, testInfo, '01-sign-in')

  const js = [...sizes].filter(([path]) => path.endsWith('.js')).reduce((sum, [, size]) => sum + size, 0)
  const css = [...sizes].filter(([path]) => path.endsWith('.css')).reduce((sum, [, size]) => sum + size, 0)
  const report = `sign-in first load: ${sizes.size} files, JS ${(js / 1024).toFixed(1)} KB + CSS ${(css / 1024).toFixed(1)} KB gzip = ${((js + css) / 1024).toFixed(1)} KB`
  console.log(report)
  testInfo.annotations.push({ type: 'bundle', description: report })
  expect(js + css).toBeLessThan(BUDGET_BYTES)
})
