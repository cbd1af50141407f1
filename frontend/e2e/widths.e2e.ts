import { expect, test, type Page, type Request } from '@playwright/test'
import { adminPassword, apiCall, apiLogin, createCompany, home, signedInState, unique, type SignedInState } from './support'

// Every screen on a small phone, a large phone and a portrait tablet: nothing
// may scroll sideways. A sweep over the screens, not a walk through the day.
test.describe('narrow screens', () => {
  let adminState: SignedInState
  const paths: string[] = []
  test.use({ storageState: async ({}, use) => use(adminState) })

  test.beforeAll(async ({ browser }) => {
    const admin = await apiLogin('admin', adminPassword())
    const company = await createCompany(admin, unique('窄屏公司'))
    const call = <T>(method: string, path: string, body?: unknown) => apiCall<T>(method, path, admin, body, company.id)
    const warehouse = await call<{ id: number }>('POST', '/api/warehouses', { code: 'W', name: '一号仓' })
    await call('POST', `/api/warehouses/${warehouse.id}/locations`, { code: 'A1', name: 'A区01位' })
    const top = await call<{ id: number }>('POST', '/api/material-categories', { code: 'FX', name: '紧固件' })
    const sub = await call<{ id: number }>('POST', '/api/material-categories', { code: 'FXB', name: '螺栓', parent_id: top.id })
    const material = await call<{ id: number }>('POST', '/api/materials', {
      material_code: unique('NW'),
      name: '内六角圆柱头螺钉（全螺纹，不锈钢）',
      spec: 'M10×120 A2-70 DIN912',
      unit: '个',
      category_id: sub.id,
    })
    const inbound = await call<{ id: number }>('POST', '/api/inbound', { handler: '赵六', supplier: '华东五金机电有限公司', items: [{ material_id: material.id, quantity: 50 }] })
    const outbound = await call<{ id: number }>('POST', '/api/outbound', { receiver: '装配二线', items: [{ material_id: material.id, quantity: 5 }] })
    await call('POST', '/api/applications', { purpose: '模具维修', items: [{ material_id: material.id, quantity: 3 }] })
    adminState = await signedInState(browser, 'admin', adminPassword(), company.name)
    paths.push(
      '/',
      '/materials',
      `/materials/${material.id}`,
      `/materials/labels?ids=${material.id}`,
      '/materials/import',
      '/material-logs',
      '/inbound',
      '/inbound/new',
      `/inbound/${inbound.id}`,
      `/inbound/${inbound.id}/edit`,
      '/outbound',
      '/outbound/new',
      `/outbound/${outbound.id}`,
      `/outbound/${outbound.id}/edit`,
      '/stock',
      '/stock/warning',
      '/stock/opening',
      '/stock/logs',
      `/stock/${material.id}`,
      `/stock/${material.id}?tab=logs`,
      '/applications/my',
      '/applications',
      '/master/categories',
      '/master/units',
      '/master/code-rules',
      '/master/partners',
      '/master/warehouse',
      '/admin/users',
      '/admin/organizations',
      '/admin/roles',
    )
  })

  for (const width of [360, 414, 768]) {
    test(`${width} px wide`, async ({ page }) => {
      await page.setViewportSize({ width, height: 800 })
      const sideways = async () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth)
      const settled = quiet(page)
      // One load, then the app's own navigation: the screens are the same,
      // without starting the application again for each of them.
      await home(page)
      for (const path of paths) {
        await visit(page, path)
        await expect(page.locator('#main h1').first()).toBeVisible()
        await settled()
        expect(await sideways(), `${path} scrolls sideways at ${width} px`).toBeLessThanOrEqual(0)
      }
      // A dialog fits too.
      await visit(page, '/materials')
      await settled()
      await page.getByRole('button', { name: '新建物料' }).click()
      const box = await page.getByRole('dialog', { name: '新建物料' }).boundingBox()
      expect(box && box.x >= 0 && box.x + box.width <= width, `the material form is ${box?.width} px wide`).toBe(true)
      expect(await sideways()).toBeLessThanOrEqual(0)
    })
  }
})

// Navigates as a link inside the app does, and returns once the new screen
// has rendered.
async function visit(page: Page, path: string): Promise<void> {
  await page.evaluate(async (to) => {
    type Mounted = Element & { __vue_app__: { config: { globalProperties: { $router: { push(to: string): Promise<unknown> } } } } }
    const app = (document.querySelector('#app') as Mounted).__vue_app__
    const here = () => location.pathname + location.search
    // The router refuses to go where it already is.
    if (here() !== to) {
      const failure = await app.config.globalProperties.$router.push(to)
      if (failure) throw new Error(`navigation to ${to} failed: ${String(failure)}`)
    }
    if (here() !== to) throw new Error(`navigation to ${to} ended at ${here()}`)
    await new Promise((rendered) => requestAnimationFrame(rendered))
  }, path)
}

// Waits until the page has no request open, also after the renders the last
// answers start: the screen shows its data, images and lazily loaded parts.
function quiet(page: Page): () => Promise<void> {
  const open = new Set<Request>()
  page.on('request', (request) => open.add(request))
  page.on('requestfinished', (request) => open.delete(request))
  page.on('requestfailed', (request) => open.delete(request))
  return async () => {
    do {
      await expect.poll(() => open.size, { intervals: [20] }).toBe(0)
      await page.evaluate(() => new Promise((rendered) => requestAnimationFrame(() => requestAnimationFrame(rendered))))
    } while (open.size > 0)
  }
}
