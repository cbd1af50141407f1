import { expect, test, type Page } from '@playwright/test'
import { adminPassword, apiCall, apiLogin, baseURL, choose, compact, createCompany, printed, signedInState, unique, type SignedInState } from './support'

// What comes out of the printer, read back from the browser's own print of
// the page: paper size, and the text of slips and labels in reading order.
test.describe('paper', () => {
  let company: { id: number; name: string }
  const bolt = { id: 0, code: unique('PB'), name: '内六角螺栓', spec: 'M6×20' }
  const nut = { id: 0, code: unique('PN'), name: '法兰螺母', spec: 'M6' }
  let inbound: { id: number; inbound_no: string }
  let outbound: { id: number; outbound_no: string }
  let request: { id: number; application_no: string }
  // Pages start as the administrator inside the company.
  let adminState: SignedInState
  let call: <T>(method: string, path: string, body?: unknown) => Promise<T>
  let subcategory: number
  test.use({ storageState: async ({}, use) => use(adminState) })

  test.beforeAll(async ({ browser }) => {
    const admin = await apiLogin('admin', adminPassword())
    company = await createCompany(admin, unique('华北仓储'))
    call = <T>(method: string, path: string, body?: unknown) => apiCall<T>(method, path, admin, body, company.id)
    const warehouse = await call<{ id: number }>('POST', '/api/warehouses', { code: 'W', name: '华北仓' })
    await call('POST', `/api/warehouses/${warehouse.id}/locations`, { code: 'B2', name: 'B区02位' })
    const top = await call<{ id: number }>('POST', '/api/material-categories', { code: 'FX', name: '紧固件' })
    const sub = await call<{ id: number }>('POST', '/api/material-categories', { code: 'FXB', name: '螺栓螺母', parent_id: top.id })
    for (const material of [bolt, nut]) {
      const created = await call<{ id: number }>('POST', '/api/materials', {
        material_code: material.code,
        name: material.name,
        spec: material.spec,
        unit: '个',
        category_id: sub.id,
      })
      material.id = created.id
    }
    subcategory = sub.id
    inbound = await call('POST', '/api/inbound', { handler: '赵六', supplier: '华北五金', items: [{ material_id: bolt.id, quantity: 50 }, { material_id: nut.id, quantity: 30 }] })
    outbound = await call('POST', '/api/outbound', { receiver: '装配二线', items: [{ material_id: bolt.id, quantity: 12 }, { material_id: nut.id, quantity: 7 }] })
    request = await call('POST', '/api/applications', { purpose: '模具维修', items: [{ material_id: nut.id, quantity: 3 }] })
    await call('POST', `/api/applications/${request.id}/approve`, { auto_outbound: false })

    adminState = await signedInState(browser, 'admin', adminPassword(), company.name)
  })

  // The print dialog itself would wait for a person. The page's requests to
  // print are counted instead: the page is read once it has asked.
  async function withoutPrintDialog(page: Page): Promise<() => Promise<number>> {
    await page.addInitScript(() => {
      const counted = window as Window & { printRequests?: number }
      counted.printRequests = 0
      window.print = () => void counted.printRequests!++
    })
    return () => page.evaluate(() => (window as Window & { printRequests?: number }).printRequests ?? 0)
  }

  test('a picking slip prints on A4 or A5 landscape, one page, the slip alone', async ({ page }) => {
    await page.goto(`${baseURL()}/outbound/${outbound.id}`)
    await expect(page.getByTestId('order-number')).toHaveText(outbound.outbound_no)
    const rows = [
      compact(`1${bolt.code}${bolt.name}${bolt.spec}个12华北仓 / B区02位`),
      compact(`2${nut.code}${nut.name}${nut.spec}个7华北仓 / B区02位`),
    ]
    for (const [paper, width, height] of [['A4', 595, 842], ['A5', 595, 420]] as const) {
      await page.emulateMedia({ media: 'screen' })
      await choose(page, page.locator('#main'), '纸张', paper)
      await page.emulateMedia({ media: 'print' })
      const pages = await printed(page)
      expect(pages.map((p) => [p.width, p.height]), paper).toEqual([[width, height]])
      const [{ text }] = pages
      expect(text.startsWith(compact(`出库单（拣货单）单号：${outbound.outbound_no}`)), text).toBe(true)
      expect(text).toContain(compact('领用人：装配二线'))
      expect(text).toContain(compact('#物料编码物料名称规格单位数量库位') + rows.join(''))
      expect(text).toMatch(/领用人：.*发料人：.*审核人：$/)
      // Nothing of the screen around it.
      expect(text).not.toContain('出库管理')
    }
  })

  test('a receipt prints the inbound slip with the supplier and its signature lines', async ({ page }) => {
    await page.goto(`${baseURL()}/inbound/${inbound.id}`)
    await expect(page.getByTestId('order-number')).toHaveText(inbound.inbound_no)
    await page.emulateMedia({ media: 'print' })
    const pages = await printed(page)
    expect(pages.map((p) => [p.width, p.height])).toEqual([[595, 842]])
    const [{ text }] = pages
    expect(text.startsWith(compact(`入库单单号：${inbound.inbound_no}供应商：华北五金经办人：赵六`)), text).toBe(true)
    expect(text).toContain(
      compact(`#物料编码物料名称规格单位数量库位1${bolt.code}${bolt.name}${bolt.spec}个50华北仓 / B区02位2${nut.code}${nut.name}${nut.spec}个30华北仓 / B区02位`),
    )
    expect(text).toMatch(/交货人：.*验收人：.*仓管员：$/)
    expect(text).not.toContain('入库管理')
  })

  test('an approved request prints its picking slip on A4 or A5, with 规格 and unit', async ({ page }) => {
    const printRequests = await withoutPrintDialog(page)
    await page.goto(`${baseURL()}/applications/my`)
    const row = page.getByRole('row', { name: new RegExp(request.application_no) })
    for (const [paper, width, height] of [['A4', 595, 842], ['A5', 595, 420]] as const) {
      await page.emulateMedia({ media: 'screen' })
      await row.getByRole('button', { name: '领料单' }).click()
      // The slip reads its materials before it asks to print on the chosen paper.
      const asked = await printRequests()
      await page.getByRole('menuitem', { name: `${paper} 打印` }).click()
      await expect.poll(printRequests).toBe(asked + 1)
      await page.emulateMedia({ media: 'print' })
      const pages = await printed(page)
      expect(pages.map((p) => [p.width, p.height]), paper).toEqual([[width, height]])
      const [{ text }] = pages
      expect(text.startsWith(compact(`物料申请领料单单号：${request.application_no}申请人：admin用途：模具维修`)), text).toBe(true)
      expect(text).toContain(compact(`#物料编码物料名称规格单位数量库位1${nut.code}${nut.name}${nut.spec}个3`))
      expect(text).toMatch(/申请人：.*审批人：.*发料人：$/)
    }
  })

  test('labels print code, name and 规格, on an A4 sheet or one label a page', async ({ page }) => {
    // In the order they were selected, both read in one request.
    const read = page.waitForRequest((r) => r.url().includes('/api/materials?') && r.url().includes(`ids=${nut.id}%2C${bolt.id}`))
    await page.goto(`${baseURL()}/materials/labels?ids=${nut.id},${bolt.id}`)
    await read
    await expect(page.getByRole('img', { name: `${bolt.code} 二维码` })).toBeVisible()
    await page.emulateMedia({ media: 'print' })
    let pages = await printed(page)
    expect(pages.map((p) => [p.width, p.height])).toEqual([[595, 842]])
    expect(pages[0].text).toBe(compact(`${nut.code}${nut.name}${nut.spec}${bolt.code}${bolt.name}${bolt.spec}`))

    await page.emulateMedia({ media: 'screen' })
    await page.getByRole('radio', { name: /单张标签/ }).click({ force: true })
    await expect(page).toHaveURL(/layout=label/)
    await page.emulateMedia({ media: 'print' })
    pages = await printed(page)
    // 60 × 40 mm.
    expect(pages.map((p) => [p.width, p.height])).toEqual([
      [170, 113],
      [170, 113],
    ])
    expect(pages.map((p) => p.text)).toEqual([compact(`${nut.code}${nut.name}${nut.spec}`), compact(`${bolt.code}${bolt.name}${bolt.spec}`)])
  })

  test('an A4 sheet holds 3 × 8 labels; a code Code 128 cannot carry prints as text beside its QR code', async ({ page }) => {
    const odd = { code: unique('垫×'), name: '异形垫片' }
    const ids: number[] = []
    for (const code of [odd.code, ...Array.from({ length: 24 }, (_, n) => unique(`L${n}-`))]) {
      ids.push((await call<{ id: number }>('POST', '/api/materials', { material_code: code, name: code === odd.code ? odd.name : '标签', unit: '个', category_id: subcategory })).id)
    }
    for (const [count, sheets] of [[24, 1], [25, 2]] as const) {
      await page.emulateMedia({ media: 'screen' })
      await page.goto(`${baseURL()}/materials/labels?ids=${ids.slice(0, count).join(',')}`)
      await expect(page.getByRole('img', { name: /二维码$/ })).toHaveCount(count)
      await page.emulateMedia({ media: 'print' })
      const pages = await printed(page)
      expect(pages.map((p) => [p.width, p.height]), `${count} labels`).toEqual(Array(sheets).fill([595, 842]))
    }
    await page.emulateMedia({ media: 'screen' })
    await expect(page.getByRole('img', { name: `${odd.code} 二维码` })).toBeVisible()
    await expect(page.getByRole('img', { name: `${odd.code} 条形码` })).toHaveCount(0)
    await expect(page.getByTestId('barcode-text')).toHaveText([odd.code])
    await page.emulateMedia({ media: 'print' })
    const [first] = await printed(page)
    expect(first.text.startsWith(compact(`${odd.code}${odd.name}${odd.code}`)), first.text).toBe(true)
  })
})
