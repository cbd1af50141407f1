import { expect, test } from '@playwright/test'
import { adminPassword, baseURL, screen, signIn } from './support'

test('sign-in page loads and the administrator reaches the picker', async ({ page }, testInfo) => {
  await page.goto(baseURL())
  await expect(page.getByRole('heading', { name: '仓库物料管理系统' })).toBeVisible()
  await screen(page, testInfo, 'sign-in')
  await signIn(page, 'admin', adminPassword())
  await expect(page.getByRole('heading', { name: '选择公司' })).toBeVisible()
  await screen(page, testInfo, 'organization-picker-empty')
})
