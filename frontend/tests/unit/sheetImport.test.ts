import { mount, type VueWrapper } from '@vue/test-utils'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import writeXlsxFile from 'write-excel-file/node'
import { configureSession, setBaseUrl } from '@/api/http'
import { checkRow, parseCsv, readSheetFile, readTable, templateSheet, threshold, wholeQuantity, type SheetColumn } from '@/utils/sheetImport'
import MaterialImportView from '@/views/imports/MaterialImportView.vue'
import OpeningStockImportView from '@/views/imports/OpeningStockImportView.vue'
import { envelope, settle, startServer, type Reply, type Seen } from './testServer'

const columns: SheetColumn[] = [
  { key: 'material_code', title: '物料编码', example: 'BL-0001' },
  { key: 'name', title: '物料名称', example: '六角螺栓', required: true, maxLength: 4 },
  { key: 'quantity', title: '期初数量', example: 100, check: wholeQuantity },
]

describe('reading sheets', () => {
  it('reads CSV as spreadsheet programs write it', () => {
    expect(parseCsv('\uFEFF编码,名称\r\n"A,1","说""明""\n第二行"\r\nB,\r\n')).toEqual([
      ['编码', '名称'],
      ['A,1', '说"明"\n第二行'],
      ['B', ''],
    ])
    expect(parseCsv('a,b')).toEqual([['a', 'b']])
  })

  it('finds columns by title or key, skips empty rows and keeps sheet row numbers', () => {
    const parsed = readTable(columns, [
      [],
      [' 物料 编码 ', 'NAME', '备注', '期初数量'],
      ['A1', '螺栓', 'x', 12],
      [null, '', '', ''],
      ['  ', ' 螺母 ', '', 3.5],
    ])
    expect(parsed.unknownTitles).toEqual(['备注'])
    expect(parsed.missingTitles).toEqual([])
    expect(parsed.rows).toEqual([
      { line: 3, values: { material_code: 'A1', name: '螺栓', quantity: '12' } },
      { line: 5, values: { material_code: '', name: '螺母', quantity: '3.5' } },
    ])
    expect(readTable(columns, [['物料编码']]).missingTitles).toEqual(['物料名称'])
  })

  it.each([
    [{ material_code: '', name: '', quantity: '' }, ['name:必填']],
    [{ material_code: '', name: '五个字符长', quantity: '1' }, ['name:长度不能超过 4 个字符']],
    [{ material_code: 'A', name: '螺栓', quantity: '0' }, ['quantity:数量须为 1 到 2147483647 的整数']],
    [{ material_code: 'A', name: '螺栓', quantity: '1.5' }, ['quantity:数量须为 1 到 2147483647 的整数']],
    [{ material_code: 'A', name: '螺栓', quantity: '2147483648' }, ['quantity:数量须为 1 到 2147483647 的整数']],
    [{ material_code: 'A', name: '螺栓', quantity: '2147483647' }, []],
  ])('checks %o', (values, expected) => {
    expect(checkRow(columns, { line: 2, values }).map((i) => `${i.field}:${i.message}`)).toEqual(expected)
  })

  it.each([
    ['0', null],
    ['12.123456', null],
    ['12.1234567', '预警值须为不小于 0 的数字，最多 6 位小数'],
    ['-1', '预警值须为不小于 0 的数字，最多 6 位小数'],
  ])('threshold %s', (text, problem) => {
    expect(threshold(text)).toBe(problem)
  })

  it('reads back the template it writes, with the same workbook library family', async () => {
    const buffer = (await writeXlsxFile(templateSheet(columns) as never).toBuffer()) as Buffer
    const file = new File([new Uint8Array(buffer)], '模板.xlsx')
    const parsed = readTable(columns, await readSheetFile(file))
    expect(parsed.unknownTitles).toEqual([])
    expect(parsed.rows).toEqual([{ line: 2, values: { material_code: 'BL-0001', name: '六角螺栓', quantity: '100' } }])
    await expect(readSheetFile(new File(['x'], 'sheet.xls'))).rejects.toThrow('请选择 .xlsx 或 .csv 文件')
  })
})

// The import screens against a loopback server that answers like the real one.
let answers: Record<string, (seen: Seen) => Reply> = {}
let server: Awaited<ReturnType<typeof startServer>>
beforeAll(async () => {
  server = await startServer((seen) => {
    const answer = answers[`${seen.method} ${seen.url.split('?')[0]}`]
    return answer ? answer(seen) : { status: 404, body: envelope(404, 'not found') }
  })
  setBaseUrl(server.url)
  configureSession({ token: () => 't', organizationId: () => 1, unauthorized: () => {}, organizationDenied: () => {} })
})
afterAll(() => server.close())
let mounted: VueWrapper | null = null
beforeEach(() => {
  server.seen.length = 0
  answers = {}
})
afterEach(() => {
  mounted?.unmount()
  mounted = null
  document.body.innerHTML = ''
})

async function mountAt(path: string, component: object): Promise<VueWrapper> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path, component },
      { path: '/:rest(.*)*', component: defineComponent({ render: () => h('div') }) },
    ],
  })
  await router.push(path)
  await router.isReady()
  mounted = mount(defineComponent({ render: () => h(RouterView) }), { global: { plugins: [router] }, attachTo: document.body })
  await settle()
  return mounted
}

async function upload(wrapper: VueWrapper, name: string, text: string): Promise<void> {
  const input = wrapper.find('input[type=file]')
  Object.defineProperty(input.element, 'files', { value: [new File([text], name)], configurable: true })
  await input.trigger('change')
  await settle()
}

const verdict = (data: object, status = 200): Reply => ({
  status,
  body: envelope(status === 400 ? 400 : 0, status === 400 ? '1 行数据有误，未导入任何数据' : 'success', data),
})

describe('material import screen', () => {
  it('previews the browser checks and the dry run, then imports and sums up', async () => {
    const sent: { rows: Record<string, string>[]; dry_run: boolean; key?: string }[] = []
    answers['POST /api/materials/import'] = (seen) => {
      const body = JSON.parse(seen.body)
      sent.push({ ...body, key: seen.headers['idempotency-key'] })
      const errors = body.rows.length === 3 ? [{ row: 2, field: 'category_code', message: '请选择有效的小类类型' }] : []
      const skipped = [{ row: 1, field: 'material_code', message: '物料编码已存在' }]
      const data = { dry_run: body.dry_run, total: body.rows.length, created: body.rows.length - 1, materials: [], skipped, errors }
      return verdict(data, errors.length ? 400 : body.dry_run ? 200 : 201)
    }
    const wrapper = await mountAt('/materials/import', MaterialImportView)

    await upload(wrapper, 'sheet.csv', '物料编码,物料名称,小类编码\r\nA1,螺栓,S1\r\nA2,垫圈,NOPE\r\nA3,,S1\r\n')
    expect(sent.map((s) => s.dry_run)).toEqual([true])
    expect(sent[0].rows[1]).toMatchObject({ material_code: 'A2', category_code: 'NOPE', unit_code: '' })
    expect(wrapper.get('[data-testid=preview-summary]').text()).toBe('共 3 行，2 行有问题')
    const text = wrapper.text()
    expect(text).toContain('小类编码：请选择有效的小类类型')
    expect(text).toContain('物料名称：必填')
    // Only the rows with problems are shown at first.
    expect(text).not.toContain('A1')
    expect(wrapper.get('[data-testid=import]').attributes('disabled')).toBeDefined()

    await upload(wrapper, 'fixed.csv', '物料编码,物料名称,小类编码\r\nA1,螺栓,S1\r\nA2,垫圈,S1\r\n')
    expect(wrapper.get('[data-testid=preview-summary]').text()).toBe('共 2 行，0 行有问题')
    expect(wrapper.text()).toContain('物料编码：物料编码已存在（将跳过）')
    await wrapper.get('[data-testid=import]').trigger('click')
    await settle()
    expect(sent.map((s) => s.dry_run)).toEqual([true, true, false])
    // Only the import carries the sheet's key.
    expect(sent.map((s) => !!s.key)).toEqual([false, false, true])
    await vi.waitFor(() => expect(wrapper.find('[data-testid=summary]').exists()).toBe(true))
    expect(wrapper.get('[data-testid=summary]').text()).toContain('已导入 1 个物料')
    expect(wrapper.get('[data-testid=summary]').text()).toContain('1 行的物料已存在，已跳过')
  })

  it('refuses a sheet without the required columns before asking the server', async () => {
    const wrapper = await mountAt('/materials/import', MaterialImportView)
    await upload(wrapper, 'sheet.csv', '编码,名称\r\nA1,螺栓\r\n')
    expect(wrapper.text()).toContain('表格缺少列：物料名称，小类编码')
    expect(server.seen).toEqual([])
  })
})

describe('opening stock screen', () => {
  it('books the sheet under one key, kept when the same sheet is sent again', async () => {
    const keys: (string | undefined)[] = []
    let fail = true
    answers['POST /api/inbound/opening'] = (seen) => {
      const body = JSON.parse(seen.body)
      if (!body.dry_run) {
        keys.push(seen.headers['idempotency-key'] as string | undefined)
        if (fail) {
          fail = false
          return { status: 503, body: envelope(503, '服务繁忙，请稍后重试') }
        }
      }
      const orders = [{ id: body.dry_run ? 0 : 7, inbound_no: body.dry_run ? '' : 'IN-00000007', first_row: 1, last_row: 2, lines: 2 }]
      return verdict({ dry_run: body.dry_run, total: 2, orders, errors: [] }, body.dry_run ? 200 : 201)
    }
    const wrapper = await mountAt('/stock/opening', OpeningStockImportView)
    await upload(wrapper, 'stock.csv', '物料编码,期初数量,预警值\r\nA1,10,\r\nA2,5,2.5\r\n')
    expect(wrapper.get('[data-testid=preview-summary]').text()).toBe('共 2 行，0 行有问题')

    await wrapper.get('[data-testid=import]').trigger('click')
    await settle()
    expect(wrapper.text()).toContain('服务繁忙，请稍后重试')
    await wrapper.get('[data-testid=import]').trigger('click')
    await settle()
    expect(keys).toHaveLength(2)
    expect(keys[0]).toBeTruthy()
    expect(keys[1]).toBe(keys[0])
    expect(wrapper.get('[data-testid=summary]').text()).toContain('IN-00000007')
    expect(wrapper.get('[data-testid=summary]').text()).toContain('已生成 1 张入库单，共 2 行')
  })
})
