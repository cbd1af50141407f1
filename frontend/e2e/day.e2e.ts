import { expect, test, type Locator, type Page } from '@playwright/test'
import readXlsxFile from 'read-excel-file/node'
import {
  adminPassword,
  baseURL,
  choose,
  compact,
  dialog,
  download,
  enter,
  home,
  menu,
  printed,
  scanMaterial,
  screen,
  signIn,
  unique,
} from './support'

// A warehouse team's day, in order: each step builds on the ones before. It
// runs on a desktop and on a phone (see playwright.config.ts).
test.describe.serial('a day in the warehouse', () => {
  let page: Page
  const company = unique('华东仓储')
  const keeper = unique('keeper')
  const keeperPassword = 'Keeper-pass-1'
  const material = { name: unique('六角螺栓'), code: '' }
  const imported = unique('IMP')

  test.beforeAll(async ({ browser }) => {
    page = await (await browser.newContext()).newPage()
  })
  test.afterAll(async () => {
    await page.context().close()
  })

  test('the administrator creates the first organization and enters it', async ({}, testInfo) => {
    await signIn(page, 'admin', adminPassword())
    await expect(page.getByRole('heading', { name: '选择公司' })).toBeVisible()
    // Administration needs no organization, so the first one can be made there.
    await page.goto(`${baseURL()}/admin/organizations`)
    await page.getByRole('button', { name: '新增公司' }).click()
    const form = dialog(page, '新增公司')
    await form.getByLabel('编码').fill(unique('HD'))
    await form.getByLabel('名称').fill(company)
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: company })).toBeVisible()
    await screen(page, testInfo, '20-organizations')

    await page.locator('.switcher').click()
    await page.getByRole('option', { name: company }).click()
    await expect(page.getByRole('heading', { name: `${company} 概览` })).toBeVisible()
  })

  test('sets up the warehouse and its location', async ({}, testInfo) => {
    await menu(page, '仓库与库位')
    await page.getByRole('button', { name: '创建仓库' }).click()
    let form = dialog(page, '创建仓库')
    await form.getByLabel('编码').fill('WH1')
    await form.getByLabel('名称').fill('一号仓')
    await form.getByRole('button', { name: '保存' }).click()
    await page.getByRole('button', { name: '创建库位' }).click()
    form = dialog(page, '创建库位')
    await form.getByLabel('编码').fill('A-01')
    await form.getByLabel('名称').fill('A区01位')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByText('A区01位')).toBeVisible()
    await screen(page, testInfo, '21-warehouse')
  })

  test('sets up a category with a subcategory, a unit and a code rule with its preview', async ({}, testInfo) => {
    await menu(page, '物料分类')
    await page.getByRole('button', { name: '新增大类' }).click()
    let form = dialog(page, '新增大类')
    await form.getByLabel('编码').fill('RAW')
    await form.getByLabel('名称').fill('原材料')
    await form.getByRole('button', { name: '保存' }).click()
    await page.getByRole('row', { name: /原材料/ }).getByRole('button', { name: '新增小类' }).click()
    form = dialog(page, '新增小类')
    await form.getByLabel('编码').fill('BOLT')
    await form.getByLabel('名称').fill('紧固件')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: '紧固件' })).toBeVisible()
    await screen(page, testInfo, '22-categories')

    await menu(page, '计量单位')
    await page.getByRole('button', { name: '新增单位' }).click()
    form = dialog(page, '新增单位')
    await form.getByLabel('编码').fill('PCS')
    await form.getByLabel('名称').fill('个')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: 'PCS' })).toBeVisible()

    await menu(page, '编码规则')
    await page.getByRole('button', { name: '新增规则' }).click()
    form = dialog(page, '新增编码规则')
    await choose(page, form, '分类', '原材料 / 紧固件')
    await form.getByLabel('前缀').fill('BL')
    await expect(form.getByTestId('code-preview')).toHaveText('BL0001')
    await form.getByLabel('流水号位数').fill('6')
    await form.getByLabel('前缀').click()
    await expect(form.getByTestId('code-preview')).toHaveText('BL000001')
    await form.getByLabel('流水号位数').fill('4')
    await form.getByLabel('前缀').click()
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: 'BL0001' })).toBeVisible()
    await screen(page, testInfo, '23-code-rules')
  })

  test('adds a supplier and a storekeeper; the last super administrator stays protected', async ({}, testInfo) => {
    await menu(page, '业务伙伴')
    await page.getByRole('button', { name: '新增伙伴' }).click()
    let form = dialog(page, '新增业务伙伴')
    await form.getByLabel('伙伴编码').fill('S001')
    await form.getByLabel('法定名称').fill('上海紧固件有限公司')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: '上海紧固件有限公司' })).toBeVisible()
    await screen(page, testInfo, '24-partners')

    await menu(page, '用户管理')
    await page.getByRole('button', { name: '新增用户' }).click()
    form = dialog(page, '新增用户')
    await form.getByLabel('用户名').fill(keeper)
    await form.getByLabel('密码').fill(keeperPassword)
    await choose(page, form, '角色', /仓库管理员|warehouse/)
    await choose(page, form, '可进入的公司', company)
    await form.getByRole('button', { name: '保存' }).click()
    await expect(page.getByRole('cell', { name: keeper })).toBeVisible()

    await page.getByRole('row', { name: /^admin/ }).getByRole('button', { name: '编辑' }).click()
    form = dialog(page, /编辑用户：admin/)
    await choose(page, form, '角色', /仓库管理员|warehouse/)
    await form.locator('.el-tag').filter({ hasText: '超级管理员' }).getByRole('button').click()
    await form.getByRole('button', { name: '保存' }).click()
    await expect(form.getByRole('alert')).toContainText('不能移除最后一个超级管理员')
    await screen(page, testInfo, '25-users')
    await form.getByRole('button', { name: '取消' }).click()
  })

  test('creates a material numbered by the code rule, with an image', async ({}, testInfo) => {
    await menu(page, '物料管理')
    await page.getByRole('button', { name: '新建物料' }).click()
    const form = dialog(page, '新建物料')
    await choose(page, form, '小类', '原材料 / 紧固件')
    await expect(form.getByLabel('物料编码')).toHaveValue('BL0001')
    await form.getByLabel('名称').fill(material.name)
    await form.getByLabel('规格').fill('M8×30')
    await choose(page, form, '基本单位', '个（PCS）')
    await form.locator('input[type=file]').setInputFiles({ name: 'bolt.png', mimeType: 'image/png', buffer: PNG })
    await expect(form.getByRole('img', { name: '物料图片预览' })).toBeVisible()
    await form.getByRole('button', { name: '保存' }).click()
    await expect(form).toBeHidden()
    await expect(page.getByRole('link', { name: 'BL0001' })).toBeVisible()
    material.code = 'BL0001'
    await screen(page, testInfo, '30-materials')

    await page.getByRole('link', { name: 'BL0001' }).click()
    await expect(page.getByText(`新增物料：${material.name}`)).toBeVisible()
    await expect(page.getByRole('img', { name: `${material.name}的图片` })).toBeVisible()
    await screen(page, testInfo, '31-material-detail')
  })

  test('receives goods', async ({}, testInfo) => {
    await menu(page, '入库管理')
    await page.getByRole('button', { name: '新建入库单' }).click()
    await page.getByLabel('经办人').fill('张三')
    // The supplier is offered from the business partners.
    await page.getByLabel('供应商').fill('紧固件')
    await page.getByRole('option', { name: '上海紧固件有限公司' }).click()
    await expect(page.getByLabel('供应商')).toHaveValue('上海紧固件有限公司')
    await scanMaterial(page, 1, material.code, `${material.code} ${material.name}（M8×30）`)
    await expect(page.getByLabel('第 1 行数量')).toBeFocused()
    await page.getByLabel('第 1 行数量').fill('10')
    await page.getByLabel('第 1 行库存预警值').fill('5')
    await page.getByRole('button', { name: '保存入库单' }).click()
    await expect(page.getByTestId('order-number')).toHaveText(/^IN-\d{8,}$/)
    await expectCells(page.getByRole('row', { name: new RegExp(material.code) }), [material.code, material.name, 'M8×30', 'pcs', '10'])
    await screen(page, testInfo, '40-inbound-detail')
    await menu(page, '入库管理')
    await expect(page.getByRole('row', { name: /上海紧固件有限公司/ })).toBeVisible()
    await screen(page, testInfo, '41-inbound-list')
  })

  test('corrects an order and deletes one entered by mistake', async () => {
    await page.getByRole('button', { name: '新建入库单' }).click()
    await page.getByLabel('经办人').fill('李四')
    await page.getByLabel('供应商').fill('误录供应商')
    await scanMaterial(page, 1, material.code, `${material.code} ${material.name}（M8×30）`)
    await page.getByLabel('第 1 行数量').fill('3')
    await page.getByRole('button', { name: '保存入库单' }).click()
    const number = (await page.getByTestId('order-number').textContent())!.trim()

    await page.getByRole('button', { name: '修改' }).click()
    await expect(page.getByRole('heading', { name: `修改入库单 ${number}` })).toBeVisible()
    await page.getByLabel('第 1 行数量').fill('4')
    await page.getByRole('button', { name: '保存入库单' }).click()
    await expectCells(page.getByRole('row', { name: new RegExp(material.code) }), [material.code, material.name, 'M8×30', 'pcs', '4'])

    await page.getByRole('button', { name: '删除' }).click()
    await page.getByRole('dialog').getByRole('button', { name: '删除' }).click()
    await expect(page.getByText(`入库单 ${number} 已删除`)).toBeVisible()
    await expect(page.getByRole('row', { name: /误录供应商/ })).toHaveCount(0)
  })

  test('sees the stock and the ledger', async ({}, testInfo) => {
    await menu(page, '库存总览')
    const row = page.getByRole('row', { name: new RegExp(material.code) })
    await expectCells(row, [material.code, material.name, 'M8×30', '10 pcs'])
    await expect(row.getByTestId('low-stock-badge')).toHaveCount(0)
    await screen(page, testInfo, '42-stock')

    // The search lives in the URL: a reload keeps it, Back leaves it.
    const search = page.locator('#main').getByLabel('按编码或名称搜索')
    await search.fill(material.code)
    await search.press('Enter')
    await expect(page).toHaveURL(new RegExp(`/stock\\?search=${material.code}$`))
    await page.reload()
    await expect(search).toHaveValue(material.code)
    await expect(row).toHaveCount(1)
    await page.goBack()
    await expect(page).toHaveURL(/\/stock$/)
    await expect(search).toHaveValue('')

    // Exports: every row the filters select, with the screen's titles.
    const workbook = await download(page, () => exportAs(page, 'Excel'))
    expect(workbook.name).toMatch(/^库存-\d{4}-\d{2}-\d{2}\.xlsx$/)
    const [{ data: sheet }] = await readXlsxFile(workbook.bytes)
    expect(sheet[0]).toEqual(['编码', '名称', '规格', '大类', '小类', '库存', '单位', '预警值', '库存状态'])
    expect(sheet.slice(1)).toEqual([[material.code, material.name, 'M8×30', 'RAW', 'BOLT', 10, 'pcs', 5, '正常']])
    const csv = await download(page, () => exportAs(page, 'CSV'))
    expect(csv.bytes.subarray(0, 3)).toEqual(Buffer.from([0xef, 0xbb, 0xbf]))
    expect(csv.bytes.toString('utf8').slice(1).split('\r\n')[1]).toBe(`${material.code},${material.name},M8×30,RAW,BOLT,10,pcs,5,正常`)

    await row.getByRole('link', { name: material.code }).click()
    await page.getByRole('tab', { name: '库存台账' }).click()
    const entry = page.getByRole('tabpanel', { name: '库存台账' }).getByRole('row').nth(1)
    await expectCells(entry, ['入库', '0', '+10', '10'])
    await expect(entry.getByRole('link', { name: /^IN-\d{8,}$/ })).toBeVisible()
    await screen(page, testInfo, '43-stock-ledger')

    // The organization's ledger names the material and the order.
    await menu(page, '库存流水')
    const latest = page.locator('#main').getByRole('row').nth(1)
    await expect(latest.getByRole('link', { name: `${material.code} ${material.name}`, exact: true })).toBeVisible()
    await expect(latest.getByRole('cell', { name: /^入库单 IN-\d{8,}$/ })).toBeVisible()
  })

  test('issues goods and a second browser of the organization hears of it', async ({ browser }, testInfo) => {

    // The same administrator in a second browser, already signed in.
    const other = await (await browser.newContext({ storageState: await page.context().storageState() })).newPage()
    await home(other)
    await expect(other.getByText('实时', { exact: true })).toBeVisible()

    await menu(page, '出库管理')
    await page.getByRole('button', { name: '新建出库单' }).click()
    await page.getByLabel('领用人').fill('生产一线')
    await scanMaterial(page, 1, material.code, `${material.code} ${material.name}（M8×30）`)
    await expect(page.getByText('当前库存：10', { exact: true })).toBeVisible()
    await page.getByLabel('第 1 行数量').fill('60')
    await page.getByRole('button', { name: '保存出库单' }).click()
    await expect(page.getByRole('alert')).toContainText('库存不足')
    await page.getByLabel('第 1 行数量').fill('6')
    // The notice stays for a few seconds only: watch for it from the save on,
    // while this page is still busy.
    const heard = expect(other.getByText(/出库单 OUT-\d+.*库存已更新/)).toBeVisible({ timeout: 30_000 })
    await page.getByRole('button', { name: '保存出库单' }).click()
    await heard
    await screen(other, testInfo, '51-live-notice')
    await expect(page.getByTestId('order-number')).toHaveText(/^OUT-\d{8,}$/)
    await screen(page, testInfo, '50-outbound-detail')
    await other.context().close()

    // The picking slip is all the print shows.
    const number = (await page.getByTestId('order-number').textContent())!.trim()
    await page.emulateMedia({ media: 'print' })
    const slip = page.getByTestId('slip')
    await expect(slip).toBeVisible()
    await expect(page.locator('#app')).toBeHidden()
    await expect(slip.getByRole('heading')).toHaveText('出库单（拣货单）')
    await expect(slip.getByText(number, { exact: true })).toBeVisible()
    await expect(slip.getByText('领用人：生产一线', { exact: true })).toBeVisible()
    await expectCells(slip.getByRole('row').nth(1), ['1', material.code, material.name, 'M8×30', 'pcs', '6', '一号仓 / A区01位'])
    const paper = await printed(page)
    expect(paper.map((p) => [p.width, p.height])).toEqual([[595, 842]])
    expect(paper[0].text).toContain(compact(`领用人：生产一线`))
    expect(paper[0].text).toContain(compact(`1${material.code}${material.name}M8×30pcs6一号仓 / A区01位`))
    await page.emulateMedia({ media: 'screen' })
  })

  test('keeps the history of a material: edits are logged, obsolete waits for the stock to go', async ({}, testInfo) => {
    await menu(page, '物料管理')
    await page.getByRole('row', { name: new RegExp(material.code) }).getByRole('button', { name: '编辑' }).click()
    const form = dialog(page, `编辑物料：${material.code}`)
    await form.getByLabel('规格').fill('M8×35')
    await form.getByRole('button', { name: '保存' }).click()
    await expect(form).toBeHidden()

    await page.getByRole('row', { name: new RegExp(material.code) }).getByRole('button', { name: '作废' }).click()
    await page.getByRole('dialog').getByRole('button', { name: '作废' }).click()
    await expect(page.getByText('该物料仍有库存，无法作废')).toBeVisible()

    // Labels for the selected rows: code, name, 规格, QR and bar code.
    await page.getByRole('row', { name: new RegExp(material.code) }).locator('.el-checkbox').click()
    await page.getByRole('button', { name: '打印标签（1）' }).click()
    await expect(page.getByRole('heading', { name: '物料标签' })).toBeVisible()
    await expect(page.getByRole('img', { name: `${material.code} 二维码` })).toBeVisible()
    await screen(page, testInfo, '34-labels')
    await page.emulateMedia({ media: 'print' })
    const sheet = page.getByTestId('label-sheet')
    await expect(sheet).toBeVisible()
    await expect(page.locator('#app')).toBeHidden()
    await expect(sheet.locator('.label')).toHaveCount(1)
    await expect(sheet.locator('.code')).toHaveText(material.code)
    await expect(sheet.locator('.name')).toHaveText(material.name)
    await expect(sheet.locator('.spec')).toHaveText('M8×35')
    // Both codes are drawn (images decoded, not broken).
    expect(await sheet.locator('img').evaluateAll((images) => images.map((i) => (i as HTMLImageElement).naturalWidth > 0))).toEqual([true, true])
    expect((await printed(page)).map((p) => p.text)).toEqual([compact(`${material.code}${material.name}M8×35`)])
    await page.emulateMedia({ media: 'screen' })

    // The change log is filtered by the material, picked by its code.
    await menu(page, '物料变更记录')
    await choose(page, page.locator('#main'), '操作类型', '修改')
    const picker = page.locator('#main .picker .el-select')
    await picker.click()
    await page.keyboard.type(material.code, { delay: 5 })
    await page.keyboard.press('Enter')
    await expect(page).toHaveURL(/material_id=\d+/)
    const change = page.getByRole('row', { name: new RegExp('修改物料') })
    await expect(change).toHaveCount(1)
    await expect(change.getByRole('cell', { name: `修改物料：${material.name}（规格：M8×30 → M8×35）`, exact: true })).toBeVisible()
    await expect(change.getByRole('link', { name: `${material.code} ${material.name}`, exact: true })).toBeVisible()
    await screen(page, testInfo, '32-material-logs')
  })

  test('the low-stock badge shows once stock falls to the threshold', async ({}, testInfo) => {
    await menu(page, '库存总览')
    await expect(page.getByRole('row', { name: new RegExp(material.code) }).getByTestId('low-stock-badge')).toBeVisible()
    await menu(page, '低库存预警')
    await expect(page.getByRole('row', { name: new RegExp(material.code) })).toBeVisible()
    await screen(page, testInfo, '52-low-stock')
  })

  test('a member files a request and the administrator approves it with automatic issue', async ({ browser }, testInfo) => {
    const member = await (await browser.newContext()).newPage()
    await enter(member, keeper, keeperPassword, company)
    await menu(member, '我的申请')
    await member.getByRole('button', { name: '新建申请' }).click()
    const form = dialog(member, '新建物料申请')
    await form.getByLabel('用途').fill('设备检修')
    await pickMaterial(member, 1, material.code)
    await form.getByLabel('第 1 行数量').fill('2')
    await form.getByRole('button', { name: '提交申请' }).click()
    await expect(member.getByRole('cell', { name: /^AP-\d{8,}$/ })).toBeVisible()
    await screen(member, testInfo, '60-my-applications')

    await menu(page, '申请审批')
    const row = page.getByRole('row', { name: /设备检修/ })
    await expect(row).toContainText(keeper)
    await screen(page, testInfo, '61-application-review')
    await row.getByRole('button', { name: '批准并出库' }).click()
    await page.getByRole('dialog').getByRole('button', { name: '批准并出库' }).click()
    await expect(page.getByText(/已批准并出库/)).toBeVisible()

    await member.reload()
    await expect(member.getByRole('row', { name: /设备检修/ })).toContainText('已批准')
    await member.context().close()

    await menu(page, '库存总览')
    await expectCells(page.getByRole('row', { name: new RegExp(material.code) }), [material.code, '2 pcs'])
  })

  test('the dashboard shows the day', async ({}, testInfo) => {
    await menu(page, '首页概览')
    // One material: received 10, issued 6 and 2 on request, 2 left under
    // its threshold of 5.
    await expect(page.getByTestId('material-count')).toHaveText('1')
    await expect(page.getByTestId('low-stock-count')).toHaveText('1')
    await expect(page.getByRole('table', { name: '各大类库存数量' }).getByRole('row', { name: /^原材料（RAW）\s*2$/ })).toHaveCount(1)
    // Days are the browser's calendar days.
    const today = await page.evaluate(() => new Intl.DateTimeFormat('en-CA').format(new Date()))
    const moved = page.getByRole('table', { name: '近 30 天有出入库的日期' }).getByRole('row')
    await expect(moved).toHaveCount(2)
    await expect(moved.nth(1)).toHaveText(new RegExp(`^${today}\\s*10\\s*8$`))
    await expect(page.getByRole('img', { name: '近 30 天每日入库和出库数量柱状图' })).toBeVisible()
    await screen(page, testInfo, '70-dashboard')
    await page.getByRole('link', { name: '查看低库存清单' }).click()
    await expect(page.getByRole('row', { name: new RegExp(material.code) })).toBeVisible()
  })

  test('brings in more materials from a sheet', async ({}, testInfo) => {
    await menu(page, '物料导入')
    const template = await download(page, () => page.getByRole('button', { name: '下载导入模板' }).click())
    expect(template.name).toBe('物料导入模板.xlsx')
    const [{ data: sheet }] = await readXlsxFile(template.bytes)
    expect(sheet[0]).toEqual(['物料编码', '物料名称', '小类编码', '基本单位编码', '单位', '规格', '厂商型号'])
    expect(sheet).toHaveLength(2)

    // A row without a code takes the next number of the subcategory's rule.
    const csv = `物料编码,物料名称,小类编码,基本单位编码\r\n${imported},垫圈,BOLT,PCS\r\n,弹簧垫圈,BOLT,\r\n`
    await page.locator('input[type=file]').setInputFiles({ name: '物料.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) })
    await expect(page.getByTestId('preview-summary')).toHaveText('共 2 行，0 行有问题')
    await page.getByTestId('import').click()
    await expect(page.getByTestId('summary')).toContainText('已导入 2 个物料')
    await screen(page, testInfo, '80-material-import')

    await menu(page, '物料管理')
    await expect(page.getByRole('link', { name: imported })).toBeVisible()
    await expect(page.getByRole('link', { name: 'BL0002' })).toBeVisible()
  })

  test('opens the stock of the imported materials from a sheet', async ({}, testInfo) => {
    await menu(page, '期初库存导入')
    const template = await download(page, () => page.getByRole('button', { name: '下载导入模板' }).click())
    expect(template.name).toBe('期初库存导入模板.xlsx')
    const [{ data: sheet }] = await readXlsxFile(template.bytes)
    expect(sheet[0]).toEqual(['物料编码', '期初数量', '预警值'])
    expect(sheet).toHaveLength(2)

    // The browser marks a broken quantity, the server's dry run an unknown code;
    // nothing can be imported until the sheet is corrected.
    const file = page.locator('input[type=file]')
    const broken = `物料编码,期初数量,预警值\r\n${imported},30,\r\nBL0002,x,\r\nNOSUCH-${imported},1,\r\n`
    await file.setInputFiles({ name: '期初.csv', mimeType: 'text/csv', buffer: Buffer.from(broken) })
    await expect(page.getByTestId('preview-summary')).toHaveText('共 3 行，2 行有问题')
    await expect(page.getByText('期初数量：数量须为 1 到 2147483647 的整数')).toBeVisible()
    await expect(page.getByText('物料编码：material not found')).toBeVisible()
    await expect(page.getByTestId('import')).toBeDisabled()
    await screen(page, testInfo, '81-opening-stock-preview')

    const sound = `物料编码,期初数量,预警值\r\n${imported},30,\r\nBL0002,12,5\r\n`
    await file.setInputFiles({ name: '期初.csv', mimeType: 'text/csv', buffer: Buffer.from(sound) })
    await expect(page.getByTestId('preview-summary')).toHaveText('共 2 行，0 行有问题')
    await page.getByTestId('import').click()
    await expect(page.getByTestId('summary')).toContainText('已生成 1 张入库单，共 2 行')
    await screen(page, testInfo, '82-opening-stock')

    await menu(page, '库存总览')
    await expectCells(page.getByRole('row', { name: new RegExp(imported) }), [imported, '垫圈', '30 pcs'])
    await expectCells(page.getByRole('row', { name: /BL0002/ }), ['BL0002', '弹簧垫圈', '12 pcs'])
  })
})

// Each text is the whole text of one of the row's cells.
async function expectCells(row: Locator, texts: string[]): Promise<void> {
  for (const text of texts) await expect(row.getByRole('cell', { name: text, exact: true }).first()).toBeVisible()
}

async function exportAs(page: Page, format: 'Excel' | 'CSV'): Promise<void> {
  await page.locator('#main').getByTestId('export').click()
  await page.getByRole('menuitem', { name: new RegExp(`导出 ${format}`) }).click()
}

async function pickMaterial(page: Page, line: number, code: string): Promise<void> {
  const select = page.getByRole('group', { name: `第 ${line} 行` }).locator('.el-select').first()
  await select.click()
  await page.keyboard.type(code)
  await page.locator('.el-select-dropdown:visible').getByRole('option', { name: new RegExp(code) }).first().click()
}

// A 1×1 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)

