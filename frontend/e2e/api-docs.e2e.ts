import { expect, test } from '@playwright/test'
import { baseURL, screen } from './support'

// The API description as a page: served by this server alone, nothing
// fetched from anywhere else, and the routes listed.
test('the API description reads as a page without leaving the server', async ({ page }, testInfo) => {
  const origin = new URL(baseURL()).origin
  const elsewhere: string[] = []
  page.on('request', (request) => {
    const url = new URL(request.url())
    if (url.protocol !== 'data:' && url.origin !== origin) elsewhere.push(request.url())
  })
  await page.goto(`${baseURL()}/api/docs`)
  await expect(page.getByRole('heading', { name: /Warehouse material management API/ })).toBeVisible()
  const route = page.locator('[data-path="/api/materials/{id}"]').first()
  await expect(route).toBeVisible()
  await route.click()
  await expect(page.getByText('X-Organization-ID').first()).toBeVisible()
  await screen(page, testInfo, 'api-docs')
  expect(elsewhere).toEqual([])
})
