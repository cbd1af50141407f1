import { expect, test } from '@playwright/test'
import readXlsxFile from 'read-excel-file/node'
import {
  adminPassword,
  apiCall,
  apiLogin,
  choose,
  createCompany,
  createMember,
  dialog,
  download,
  enter,
  home,
  menu,
  screen,
  signedInState,
  unique,
  type SignedInState,
} from './support'

// Editing the records the day walk only creates, on an organization of its own.
test.describe('keeping records', () => {
  let admin: string
  let company: { id: number; name: string }
  let material: { id: number; material_code: string }
  let inbound: { inbound_no: string }
  // Pages start as the administrator inside the company.
  let adminState: SignedInState
  test.use({ storageState: async ({}, use) => use(adminState) })

  test.beforeAll(async ({ browser }) => {
    admin = await apiLogin('admin', adminPassword())
    company = await createCompany(admin, unique('西南仓储'))
    const call = <T>(method: string, path: string, body: unknown) => apiCall<T>(method, path, admin, body, company.id)
    const top = await call<{ id: number }>('POST', '/api/material-categories', { code: 'PKG', name: '包装' })
    await call('POST', '/api/material-categories', { code: 'BOX', name: '纸箱', parent_id: top.id })
    const bag = await call<{ id: number }>('POST', '/api/material-categories', { code: 'BAG', name: '纸袋', parent_id: top.id })
    const tools = await call<{ id: number }>('POST', '/api/material-categories', { code: 'TL', name: '工具' })
    const hand = await call<{ id: number }>('POST', '/api/material-categories', { code: 'HAND', name: '手工具', parent_id: tools.id })
    await call('POST', '/api/units', { code: 'BOX', name: '箱' })
    await call('POST', '/api/partners', { partner_code: 'P1', legal_name: '甲供应商', is_supplier: true, supplier_categories: ['material'] })
    await call('POST', '/api/partners', { partner_code: 'P2', legal_name: '乙客户', is_customer: true, customer_categories: ['finished_product'] })
    const warehouse = await call<{ id: number }>('POST', '/api/warehouses', { code: 'W', name: '西南仓' })
    await call('POST', `/api/warehouses/${warehouse.id}/locations`, { code: 'L', name: '一区' })
    const box = (await call<{ id: number; code: string }[]>('GET', '/api/material-categories', undefined)).find((c) => c.code === 'BOX')!
    material = await call<{ id: number; material_code: string }>('POST', '/api/materials', { material_code: 'BOX-01', name: '五层纸箱', category_id: box.id })
    await call('POST', '/api/materials', { material_code: 'BAG-01', name: '牛皮纸袋', category_id: bag.id })
    await call('POST', '/api/materials', { material_code: 'TL-01', name: '扳手', category_id: hand.id })
    inbound = await call<{ inbound_no: string }>('POST', '/api/inbound', { handler: '王五', supplier: '甲供应商', items: [{ material_id: material.id, quantity: 8 }] })
    adminState = await signedInState(browser, 'admin', adminPassword(), company.name)
  })

  test('the material list filters by category, a major category with its subcategories', async ({ page }, testInfo) => {
    await home(page)
    await menu(page, '物料管理')
    const main = page.locator('#main')
    const codes = main.getByRole('link', { name: /^(BOX|BAG|TL)-01$/ })
    await expect(codes).toHaveCount(3)

    // The server filters: the request names the category.
    const filtered = page.waitForRequest((r) => r.url().includes('/api/materials?') && r.url().includes('category_id='))
    await choose(page, main, '分类筛选', '包装（全部小类）')
    await filtered
    await expect(codes).toHaveText(['BAG-01', 'BOX-01'])
    await screen(page, testInfo, '33-materials-by-category')

    await choose(page, main, '分类筛选', '工具 / 手工具')
    await expect(codes).toHaveText(['TL-01'])
    // Without stock a material can be made obsolete, and restored from the
    // list of all states.
    await page.getByRole('row', { name: /TL-01/ }).getByRole('button', { name: '作废' }).click()
    await page.getByRole('dialog').getByRole('button', { name: '作废' }).click()
    await expect(page.getByText('物料已作废')).toBeVisible()
    await expect(codes).toHaveCount(0)
    await choose(page, main, '状态筛选', '全部状态')
    await page.getByRole('row', { name: /TL-01/ }).getByRole('button', { name: '恢复' }).click()
    await expect(page.getByText('物料已恢复')).toBeVisible()
    await expect(page.getByRole('row', { name: /TL-01/ })).toContainText('启用')

    await main.getByLabel('按编码或名称搜索').fill('纸')
    await main.getByLabel('按编码或名称搜索').press('Enter')
    await expect(page.getByText('没有符合条件的物料')).toBeVisible()
  })

  test('a column sorts the whole list on the server, kept in the URL and in the export', async ({ page }) => {
    await home(page)
    await menu(page, '物料管理')
    const main = page.locator('#main')
    const codes = main.getByRole('link', { name: /^(BOX|BAG|TL)-01$/ })
    const header = main.getByRole('columnheader', { name: '编码' })
    // Newest first until the user sorts.
    await expect(codes).toHaveText(['TL-01', 'BAG-01', 'BOX-01'])

    const sorted = page.waitForRequest((r) => r.url().includes('/api/materials?') && r.url().includes('sort=code'))
    await header.click()
    await sorted
    await expect(page).toHaveURL(/\/materials\?sort=code$/)
    await expect(codes).toHaveText(['BAG-01', 'BOX-01', 'TL-01'])
    await header.click()
    await expect(page).toHaveURL(/\/materials\?sort=code&order=desc$/)
    await expect(codes).toHaveText(['TL-01', 'BOX-01', 'BAG-01'])

    await page.reload()
    await expect(codes).toHaveText(['TL-01', 'BOX-01', 'BAG-01'])
    await expect(header).toHaveClass(/descending/)
    const workbook = await download(page, async () => {
      await main.getByTestId('export').click()
      await page.getByRole('menuitem', { name: /导出 Excel/ }).click()
    })
    const [{ data: sheet }] = await readXlsxFile(workbook.bytes)
    expect(sheet.map((row) => row[0])).toEqual(['编码', 'TL-01', 'BOX-01', 'BAG-01'])

    await page.goBack()
    await expect(page).toHaveURL(/\/materials\?sort=code$/)
    await expect(codes).toHaveText(['BAG-01', 'BOX-01', 'TL-01'])
    await expect(header).toHaveClass(/ascending/)
    // Descending, then the list's own order again.
    await header.click()
    await expect(page).toHaveURL(/\/materials\?sort=code&order=desc$/)
    await header.click()
    await expect(page).toHaveURL(/\/materials$/)
    await expect(codes).toHaveText(['TL-01', 'BAG-01', 'BOX-01'])
  })

  test('a threshold set on the stock screen turns the material low; balances and the ledger show where it is', async ({ page }, testInfo) => {
    await home(page)
    await menu(page, '库存总览')
    const row = page.getByRole('row', { name: /BOX-01/ })
    await expect(row.getByRole('cell', { name: '8 pcs', exact: true })).toBeVisible()
    await row.getByRole('button', { name: '设置预警' }).click()
    const form = dialog(page, '设置库存预警')
    await form.getByLabel('预警值').fill('-1')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(form.getByText('请输入不小于 0 的数字，最多 6 位小数')).toBeVisible()
    await form.getByLabel('预警值').fill('8')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(row.getByTestId('low-stock-badge')).toBeVisible()
    await expect(row.locator('.threshold')).toHaveText('预警值 8')

    await row.getByRole('link', { name: 'BOX-01' }).click()
    const balance = page.getByRole('row', { name: /西南仓/ })
    for (const cell of ['西南仓', '一区', '8']) await expect(balance.getByRole('cell', { name: cell, exact: true }).first()).toBeVisible()
    await screen(page, testInfo, '44-stock-balances')
    await menu(page, '库存流水')
    const log = page.getByRole('row', { name: /BOX-01/ })
    await expect(log.getByRole('cell')).toHaveText(['BOX-01 五层纸箱', /^\d{4}-\d\d-\d\d \d\d:\d\d/, '入库', '0', '+8', '8', `入库单 ${inbound.inbound_no}`])
    await screen(page, testInfo, '45-stock-logs')
  })

  test('master data edits keep codes fixed and filters narrow the partner list', async ({ page }, testInfo) => {
    await home(page)

    await menu(page, '物料分类')
    await page.getByRole('row', { name: /纸箱/ }).getByRole('button', { name: '编辑' }).click()
    let form = dialog(page, '编辑分类')
    await expect(form.getByLabel('编码')).toBeDisabled()
    await form.getByLabel('名称').fill('瓦楞纸箱')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: '瓦楞纸箱' })).toBeVisible()

    await menu(page, '计量单位')
    await page.getByRole('row', { name: /BOX/ }).getByRole('button', { name: '编辑' }).click()
    form = dialog(page, '编辑单位')
    await form.getByLabel('小数位数').fill('2')
    await form.getByText('停用').click()
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('row', { name: /BOX/ })).toContainText('停用')

    await menu(page, '业务伙伴')
    await expect(page.getByRole('row', { name: /甲供应商|乙客户/ })).toHaveCount(2)
    await choose(page, page.locator('#main'), '角色筛选', '客户')
    await expect(page.getByRole('row', { name: /乙客户/ })).toBeVisible()
    await expect(page.getByRole('row', { name: /甲供应商/ })).toHaveCount(0)
    await choose(page, page.locator('#main'), '业务分类筛选', '物料级（生产）')
    await expect(page.getByText('暂无业务伙伴')).toBeVisible()
    await screen(page, testInfo, '26-partners-filtered')
  })

  test('a role change and an organization change are saved; protected records refuse', async ({ page }, testInfo) => {
    await home(page)
    await menu(page, '角色与权限')
    await expect(page.getByRole('row', { name: /super_admin/ }).getByRole('button', { name: '编辑' })).toBeDisabled()
    await page.getByRole('row', { name: /warehouse_admin/ }).getByRole('button', { name: '编辑' }).click()
    const form = dialog(page, /编辑角色/)
    const name = form.getByLabel('名称')
    const original = await name.inputValue()
    await name.fill(`${original}（测试）`)
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: `${original}（测试）` })).toBeVisible()
    await screen(page, testInfo, '27-roles')
    // Leave the shared role as it was.
    const roles = await apiCall<{ id: number; code: string; enabled: boolean; permissions: { code: string }[] }[]>('GET', '/api/roles', admin)
    const role = roles.find((r) => r.code === 'warehouse_admin')!
    await apiCall('PUT', `/api/roles/${role.id}`, admin, { name: original, enabled: role.enabled, permission_codes: role.permissions.map((p) => p.code) })

    await menu(page, '公司管理')
    await page.getByRole('row', { name: new RegExp(company.name) }).getByRole('button', { name: '编辑' }).click()
    const organization = dialog(page, '编辑公司')
    await expect(organization.getByLabel('编码')).toBeDisabled()
    await organization.getByLabel('时区').fill('Asia/Chongqing')
    await organization.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('row', { name: new RegExp(company.name) })).toContainText('Asia/Chongqing')

    await menu(page, '用户管理')
    await expect(page.getByRole('row', { name: /^admin/ }).getByRole('button', { name: '删除' })).toBeDisabled()
  })

  test('a user is created, given a default organization, and deleted after confirmation', async ({ page }) => {
    const name = unique('temp')
    await home(page)
    await menu(page, '用户管理')
    await page.getByRole('button', { name: '新增用户' }).click()
    const form = dialog(page, '新增用户')
    await form.getByLabel('用户名').fill(name)
    await form.getByLabel('密码').fill('Temp-pass-1')
    await choose(page, form, '角色', '仓库管理员')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(form.getByText('请至少分配一家公司')).toBeVisible()
    await choose(page, form, '可进入的公司', company.name)
    await expect(form.locator('.el-form-item').filter({ hasText: '默认公司' })).toContainText(company.name)
    await form.getByRole('button', { name: '保存' }).click()
    const row = page.getByRole('row', { name: new RegExp(name) })
    await expect(row).toContainText(company.name)

    await row.getByRole('button', { name: '删除' }).click()
    await page.getByRole('dialog', { name: '删除用户' }).getByRole('button', { name: '删除' }).click()
    await expect(page.getByText('用户已删除')).toBeVisible()
    await expect(page.getByRole('row', { name: new RegExp(name) })).toHaveCount(0)
  })

  test('requests are cancelled by their requester and rejected with a reason', async ({ page: reviewer, browser }) => {
    const member = unique('fitter')
    await createMember(admin, member, 'Fitter-pass-1', [company.id])
    const token = await apiLogin(member, 'Fitter-pass-1')
    for (const purpose of ['备用件', '误提交']) {
      await apiCall('POST', '/api/applications', token, { purpose, items: [{ material_id: material.id, quantity: 1 }] }, company.id)
    }

    const page = await (await browser.newContext({ storageState: undefined })).newPage()
    await enter(page, member, 'Fitter-pass-1', company.name)
    await menu(page, '我的申请')
    await page.getByRole('row', { name: /误提交/ }).getByRole('button', { name: '取消' }).click()
    await page.getByRole('dialog', { name: '取消申请' }).getByRole('button', { name: '取消申请' }).click()
    await expect(page.getByRole('row', { name: /误提交/ })).toContainText('已取消')

    await home(reviewer)
    await menu(reviewer, '申请审批')
    await expect(reviewer.getByRole('row', { name: /误提交/ })).toHaveCount(0)
    await reviewer.getByRole('row', { name: /备用件/ }).getByRole('button', { name: '驳回' }).click()
    const prompt = reviewer.getByRole('dialog', { name: /驳回申请/ })
    await prompt.getByRole('button', { name: '确定' }).click()
    await expect(prompt.getByText('请填写驳回原因')).toBeVisible()
    await prompt.getByRole('textbox').fill('库存留作检修')
    await prompt.getByRole('button', { name: '确定' }).click()
    await expect(reviewer.getByText('申请已驳回')).toBeVisible()

    await page.reload()
    await expect(page.getByRole('row', { name: /备用件/ })).toContainText('原因：库存留作检修')
    await page.context().close()
  })
})
