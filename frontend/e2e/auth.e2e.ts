import { expect, test } from '@playwright/test'
import {
  adminPassword,
  apiCall,
  apiLogin,
  baseURL,
  createCompany,
  createMember,
  enter,
  querySql,
  screen,
  signIn,
  unique,
} from './support'

test.describe('sign-in, session and organization context', () => {
  let admin: string
  let north: { id: number; name: string }
  let south: { id: number; name: string }
  // Made anew by each worker's set-up: the tests run side by side.
  let member: string
  const memberPassword = 'Clerk-pass-1'

  test.beforeAll(async () => {
    member = unique('clerk')
    admin = await apiLogin('admin', adminPassword())
    north = await createCompany(admin, unique('北方仓储'))
    south = await createCompany(admin, unique('南方仓储'))
    await createMember(admin, member, memberPassword, [north.id, south.id])
  })

  test('a wrong password shows the server answer and stays on sign-in', async ({ page }) => {
    await signIn(page, 'admin', 'not-the-password')
    await expect(page.getByRole('alert')).toContainText('invalid username or password')
    await expect(page).toHaveURL(/\/login/)
  })

  test('the login throttle answer is shown after five failures', async ({ browser }) => {
    // Posing as another client address keeps the lock-out away from other tests.
    const context = await browser.newContext({ extraHTTPHeaders: { 'X-Forwarded-For': '198.51.100.23' } })
    const page = await context.newPage()
    for (let attempt = 0; attempt < 5; attempt++) {
      await signIn(page, 'admin', `wrong-${attempt}`)
      await expect(page.getByRole('alert')).toContainText('invalid username or password')
    }
    await signIn(page, 'admin', adminPassword())
    await expect(page.getByRole('alert')).toContainText('too many login attempts, please try again later')
    await context.close()
  })

  test('the session survives a reload and sign-out ends it', async ({ page }) => {
    await enter(page, member, memberPassword, north.name)
    await page.reload()
    await expect(page.getByRole('navigation', { name: '主菜单' })).toBeVisible()
    await expect(page.locator('.switcher')).toContainText(north.name)
    await page.getByRole('button', { name: member }).click()
    await page.getByRole('menuitem', { name: '退出登录' }).click()
    await expect(page.getByRole('button', { name: '登录' })).toBeVisible()
    await page.goto(`${baseURL()}/master/units`)
    await expect(page).toHaveURL(/\/login\?redirect=/)
  })

  test('a revoked session returns to sign-in', async ({ page }) => {
    await enter(page, member, memberPassword, north.name)
    const token = await page.evaluate(() => JSON.parse(localStorage.getItem('wms.session')!).token as string)
    await apiCall('POST', '/api/auth/logout', token)
    await page.getByRole('menuitem', { name: '计量单位' }).click()
    await expect(page.getByRole('button', { name: '登录' })).toBeVisible()
    await expect(page).toHaveURL(/redirect=/)
  })

  test('the switcher changes the organization and the switch is recorded', async ({ page }, testInfo) => {
    await enter(page, member, memberPassword, north.name)
    await screen(page, testInfo, '02-dashboard')
    await page.locator('.switcher').click()
    await page.getByRole('option', { name: south.name }).click()
    await expect(page.locator('.switcher')).toContainText(south.name)
    await expect
      .poll(() => querySql(`SELECT COUNT(*) FROM organization_audit_logs WHERE action = 'organization_context_switched' AND organization_id = ${south.id}`))
      .toBe('1')
    const sent = page.waitForRequest((r) => r.url().includes('/api/units'))
    await page.getByRole('menuitem', { name: '计量单位' }).click()
    expect((await sent).headers()['x-organization-id']).toBe(String(south.id))
  })

  test('an organization that is no longer accessible returns to the picker', async ({ page }) => {
    const closing = await createCompany(admin, unique('临时公司'))
    const user = unique('temp')
    await createMember(admin, user, memberPassword, [closing.id, north.id])
    await enter(page, user, memberPassword, closing.name)
    await apiCall('PUT', `/api/organizations/${closing.id}`, admin, { name: closing.name, status: 'inactive' })
    await page.getByRole('menuitem', { name: '计量单位' }).click()
    await expect(page.getByRole('heading', { name: '选择公司' })).toBeVisible()
    await expect(page.getByText('当前公司不可访问')).toBeVisible()
    await expect(page.getByRole('radio', { name: new RegExp(closing.name) })).toHaveCount(0)
  })

  test('members see no administration menus and cannot open them', async ({ page }) => {
    await enter(page, member, memberPassword, north.name)
    const menu = page.getByRole('navigation', { name: '主菜单' })
    await expect(menu.getByText('物料管理')).toBeVisible()
    for (const hidden of ['系统管理', '用户管理', '业务伙伴', '仓库与库位', '申请审批']) {
      await expect(menu.getByText(hidden, { exact: true })).toHaveCount(0)
    }
    await page.goto(`${baseURL()}/admin/users`)
    await expect(page).toHaveURL(`${baseURL()}/`)
  })
})
