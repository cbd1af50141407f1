import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { createMemoryHistory, createRouter, RouterView, type Router } from 'vue-router'
import { configureSession, setBaseUrl } from '@/api/http'
import type { SortQuery } from '@/api/types'
import ListExport from '@/components/ListExport.vue'
import ListSortSelect from '@/components/ListSortSelect.vue'
import MaterialFormDialog from '@/components/MaterialFormDialog.vue'
import MaterialPicker from '@/components/MaterialPicker.vue'
import ScanSearch from '@/components/ScanSearch.vue'
import { useListPage } from '@/composables/useListPage'
import { useMasterDataStore } from '@/stores/masterData'
import type { ExportColumn } from '@/utils/exportTable'
import OrganizationView from '@/views/admin/OrganizationView.vue'
import RoleView from '@/views/admin/RoleView.vue'
import InboundFormView from '@/views/orders/InboundFormView.vue'
import OutboundFormView from '@/views/orders/OutboundFormView.vue'
import { envelope, settle, startServer, type Reply, type Seen } from './testServer'

// Components against a loopback server that answers like the real one.
const material = (id: number, code: string, name = '螺栓') => ({ id, organization_id: 1, material_code: code, name, status: 'active', version: 1 })
const page = (items: unknown[]) => envelope(0, 'success', { items, limit: 20, offset: 0, total: items.length, has_more: false })
const ok = (data: unknown, status = 200): Reply => ({ status, body: envelope(0, 'success', data) })

let answers: Record<string, (seen: Seen) => Reply> = {}
function route(seen: Seen): Reply {
  const path = seen.url.split('?')[0]
  const answer = answers[`${seen.method} ${path}`]
  return answer ? answer(seen) : { status: 404, body: envelope(404, 'not found') }
}
function query(seen: Seen, key: string): string | null {
  return new URL(seen.url, 'http://x').searchParams.get(key)
}
// Materials whose code or name contains the search, or whose code is the
// given one under the column's case-blind collation, a page of them, as the
// server answers.
function materialsAnswer(all: ReturnType<typeof material>[]) {
  return (seen: Seen) => {
    const search = query(seen, 'search') ?? ''
    const code = query(seen, 'code')?.toLowerCase()
    const found = all.filter((m) => (m.material_code.includes(search) || m.name.includes(search)) && (code === undefined || m.material_code.toLowerCase() === code))
    return { status: 200, body: page(found.slice(0, Number(query(seen, 'limit') ?? 20))) }
  }
}

let server: Awaited<ReturnType<typeof startServer>>
beforeAll(async () => {
  server = await startServer(route)
  setBaseUrl(server.url)
  configureSession({ token: () => 't', organizationId: () => 1, unauthorized: () => {}, organizationDenied: () => {} })
})
afterAll(() => server.close())
let mounted: VueWrapper | null = null
beforeEach(() => {
  setActivePinia(createPinia())
  server.seen.length = 0
  answers = {}
})
afterEach(() => {
  mounted?.unmount()
  mounted = null
  document.body.innerHTML = ''
})

// What a keyboard-wedge scanner does: the code typed into the focused field, then Enter.
async function scan(input: ReturnType<VueWrapper['find']>, code: string): Promise<void> {
  await input.setValue(code)
  await input.trigger('keydown', { key: 'Enter' })
  await settle()
}

function field(wrapper: VueWrapper, label: string) {
  const item = wrapper.findAll('.el-form-item').find((i) => i.find('.el-form-item__label').text() === label)
  if (!item) throw new Error(`no field ${label}`)
  return item
}

describe('MaterialPicker', () => {
  it.each([
    // The exact code wins over codes that merely contain it.
    ['BL0001', 5, [material(8, 'BL00010'), material(5, 'BL0001')]],
    ['BL0001', undefined, [material(8, 'BL00010')]],
    // Case matters: codes are compared as printed on the label.
    ['bl0001', undefined, [material(5, 'BL0001')]],
    // Found however many newer materials contain the code.
    ['BL0001', 5, [...Array.from({ length: 25 }, (_, n) => material(100 + n, `BL0001-${n}`)), material(5, 'BL0001')]],
  ])('a scan of %s picks %s', async (code, picked, all) => {
    answers['GET /api/materials'] = materialsAnswer(all)
    const wrapper = mount(MaterialPicker, { props: { modelValue: undefined }, attachTo: document.body })
    mounted = wrapper
    await scan(wrapper.find('input'), code)
    await vi.waitFor(() => expect(server.seen.some((s) => s.url.includes(`code=${code}`))).toBe(true))
    await settle()
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual(picked === undefined ? undefined : [picked])
    expect(wrapper.emitted('scanned')?.length ?? 0).toBe(picked === undefined ? 0 : 1)
  })
})

describe('a list search box', () => {
  it.each([
    // A scanner: every key a few milliseconds after the last, then Enter.
    ['scanned', 5, false, 'BL0001'],
    ['typed by hand', 150, false, ''],
    // A list the server cannot search takes the text as a code either way.
    ['typed by hand where only codes are looked up', 150, true, 'BL0001'],
  ])('%s (%i ms a key, codes only: %s) asks for the exact code "%s"', async (_how, gap, codeOnly, exact) => {
    vi.useFakeTimers({ toFake: ['Date'] })
    try {
      const wrapper = mount(ScanSearch, { props: { modelValue: '', codeOnly }, attachTo: document.body })
      mounted = wrapper
      const input = wrapper.find('input')
      for (const key of 'BL0001') {
        vi.advanceTimersByTime(gap)
        await input.trigger('keydown', { key })
      }
      ;(input.element as HTMLInputElement).value = 'BL0001'
      await input.trigger('input')
      vi.advanceTimersByTime(gap)
      await input.trigger('keydown', { key: 'Enter' })
      await input.trigger('change')
      expect(wrapper.emitted('apply')).toEqual([[exact]])
      // The next Enter without new keys is no scan.
      await input.trigger('keydown', { key: 'Enter' })
      await input.trigger('change')
      expect(wrapper.emitted('apply')?.[1]).toEqual([codeOnly ? 'BL0001' : ''])
    } finally {
      vi.useRealTimers()
    }
  })
})

function orderRouter(): Router {
  const Blank = defineComponent({ render: () => h('div', 'elsewhere') })
  return createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/inbound/new', component: InboundFormView },
      { path: '/outbound/new', component: OutboundFormView },
      { path: '/:kind/:id', component: Blank },
    ],
  })
}

async function mountForm(path: string): Promise<{ wrapper: VueWrapper; router: Router }> {
  const router = orderRouter()
  await router.push(path)
  await router.isReady()
  const wrapper = mount(defineComponent({ render: () => h(RouterView) }), { global: { plugins: [router] }, attachTo: document.body })
  mounted = wrapper
  await settle()
  return { wrapper, router }
}

describe('order forms', () => {
  it('receives a scanned material: scan, quantity, Enter for the next line, save', async () => {
    answers['GET /api/materials'] = materialsAnswer([material(5, 'BL0001'), material(6, 'NT0002', '螺母')])
    answers['GET /api/partners'] = () => ok({ items: [], limit: 100, offset: 0, total: 0, has_more: false })
    answers['POST /api/inbound'] = () => ok({ id: 42, inbound_no: 'IN-00000042' }, 201)
    const { wrapper, router } = await mountForm('/inbound/new')

    await field(wrapper, '经办人').find('input').setValue('张三')
    await field(wrapper, '供应商').find('input').setValue('上海紧固件有限公司')
    await scan(wrapper.findAll('.line')[0].find('.picker input'), 'BL0001')
    const quantity = wrapper.findAll('.line')[0].find('.quantity input')
    expect(document.activeElement).toBe(quantity.element)
    await quantity.setValue('10')
    await quantity.trigger('change')
    await quantity.trigger('keyup', { key: 'Enter' })
    await settle()
    expect(wrapper.findAll('.line')).toHaveLength(2)
    await scan(wrapper.findAll('.line')[1].find('.picker input'), 'NT0002')
    const second = wrapper.findAll('.line')[1].find('.quantity input')
    await second.setValue('3')
    await second.trigger('change')

    await wrapper.findAll('button').find((b) => b.text() === '保存入库单')!.trigger('click')
    await settle()
    const posted = server.seen.find((s) => s.method === 'POST')
    expect(JSON.parse(posted!.body)).toEqual({
      handler: '张三',
      supplier: '上海紧固件有限公司',
      remark: '',
      items: [
        { material_id: 5, quantity: 10 },
        { material_id: 6, quantity: 3 },
      ],
    })
    expect(router.currentRoute.value.fullPath).toBe('/inbound/42')
  })

  it('offers the suppliers the server finds for the typed text, inactive ones left out', async () => {
    answers['GET /api/partners'] = (seen) =>
      ok({
        items: query(seen, 'search') === '紧固件' ? [
          { id: 1, legal_name: '上海紧固件有限公司', supplier_status: 'active' },
          { id: 2, legal_name: '苏州紧固件厂', supplier_status: 'inactive' },
        ] : [],
        limit: 20, offset: 0, total: 2, has_more: false,
      })
    const { wrapper } = await mountForm('/inbound/new')
    const supplier = field(wrapper, '供应商').find('input')
    await supplier.trigger('focus')
    await supplier.setValue('紧固件')
    await new Promise((resolve) => setTimeout(resolve, 400))
    await settle()
    const asked = server.seen.filter((s) => s.url.startsWith('/api/partners')).at(-1)!
    expect([query(asked, 'role'), query(asked, 'search')]).toEqual(['supplier', '紧固件'])
    expect([...document.querySelectorAll('.el-autocomplete-suggestion li')].map((li) => li.textContent?.trim())).toEqual(['上海紧固件有限公司'])
  })

  it('sends nothing while a line lacks its material', async () => {
    answers['GET /api/partners'] = () => ok({ items: [], limit: 100, offset: 0, total: 0, has_more: false })
    const { wrapper } = await mountForm('/inbound/new')
    await field(wrapper, '经办人').find('input').setValue('张三')
    await field(wrapper, '供应商').find('input').setValue('甲')
    await wrapper.findAll('button').find((b) => b.text() === '保存入库单')!.trigger('click')
    await settle()
    expect(wrapper.find('[role=alert]').text()).toContain('第 1 行：请选择物料')
    expect(server.seen.filter((s) => s.method === 'POST')).toHaveLength(0)
  })

  it('issues: shows the stock of the scanned material and the server refusal', async () => {
    answers['GET /api/materials'] = materialsAnswer([material(5, 'BL0001')])
    answers['GET /api/stock/5'] = () => ok({ material_id: 5, total_on_hand: '10.000000' })
    answers['POST /api/outbound'] = () => ({ status: 400, body: envelope(400, '库存不足：BL0001 当前 10，需要 60') })
    const { wrapper, router } = await mountForm('/outbound/new')
    await field(wrapper, '领用人').find('input').setValue('生产一线')
    await scan(wrapper.find('.picker input'), 'BL0001')
    expect(wrapper.find('.stock').text()).toBe('当前库存：10')
    const quantity = wrapper.find('.quantity input')
    await quantity.setValue('60')
    await quantity.trigger('change')
    await nextTick()
    expect(wrapper.find('.stock').text()).toBe('当前库存：10，数量超过当前库存')
    await wrapper.findAll('button').find((b) => b.text() === '保存出库单')!.trigger('click')
    await settle()
    expect(JSON.parse(server.seen.find((s) => s.method === 'POST')!.body)).toEqual({
      receiver: '生产一线',
      remark: '',
      items: [{ material_id: 5, quantity: 60 }],
    })
    expect(wrapper.find('[role=alert]').text()).toContain('库存不足：BL0001 当前 10，需要 60')
    expect(router.currentRoute.value.fullPath).toBe('/outbound/new')
  })
})

describe('leaving an order form', () => {
  it.each([
    { path: '/inbound/new', label: '经办人' },
    { path: '/outbound/new', label: '领用人' },
  ])('$path: leaves untouched at once; with a change asks, stays on no, leaves on yes', async ({ path, label }) => {
    answers['GET /api/partners'] = () => ok({ items: [], limit: 20, offset: 0, total: 0, has_more: false })
    const { wrapper, router } = await mountForm(path)
    await router.push('/inbound/1')
    await settle()
    expect(document.querySelector('.el-message-box')).toBeNull()
    expect(router.currentRoute.value.fullPath).toBe('/inbound/1')

    await router.push(path)
    await settle()
    await field(wrapper, label).find('input').setValue('张三')
    const leaving = router.push('/inbound/1')
    await settle()
    const box = document.querySelector('.el-message-box')
    expect(box?.textContent).toContain('表单有未保存的修改，确定离开吗？')
    await click(button('取消', box!))
    await leaving
    expect(router.currentRoute.value.fullPath).toBe(path)

    const again = router.push('/inbound/1')
    await settle()
    await click(button('离开', document.querySelector('.el-message-box')!))
    await again
    expect(router.currentRoute.value.fullPath).toBe('/inbound/1')
  })
})

describe('material form numbering preview', () => {
  it.each([
    // Nothing typed: the rule's next code fills the field.
    ['', { available: true, code: 'BL0007' }, 'BL0007', '将按编码规则自动编号'],
    // A code typed by hand is kept; the preview is only mentioned.
    ['MY-1', { available: true, code: 'BL0007' }, 'MY-1', '已手工填写编码，保存时按填写的编码创建（规则预览：BL0007）'],
    ['', { available: false, code: '' }, '', '该小类没有启用的编码规则，请手工填写编码。'],
  ])('typed %j, rule %j -> %s', async (typed, next, code, hint) => {
    answers['GET /api/code-rules/next'] = (seen) => {
      expect(query(seen, 'category_id')).toBe('12')
      return ok(next)
    }
    const master = useMasterDataStore()
    master.categories = [
      { id: 11, organization_id: 1, code: 'RAW', name: '原材料', description: '', status: 'active' },
      { id: 12, organization_id: 1, code: 'BOLT', name: '紧固件', description: '', status: 'active', parent_id: 11 },
    ]
    const wrapper = mount(MaterialFormDialog, { attachTo: document.body })
    mounted = wrapper
    ;(wrapper.vm as unknown as { open(m: null): void }).open(null)
    await settle()
    const dialog = wrapper.findComponent({ name: 'ElDialog' })
    const codeInput = dialog.findAll('.el-form-item').find((i) => i.find('.el-form-item__label').text() === '物料编码')!.find('input')
    if (typed) await codeInput.setValue(typed)
    const select = dialog.findComponent({ name: 'ElSelect' })
    select.vm.$emit('update:modelValue', 12)
    select.vm.$emit('change', 12)
    await settle()
    expect((codeInput.element as HTMLInputElement).value).toBe(code)
    expect(dialog.find('.hint[aria-live]').text()).toContain(hint)
  })
})

// The button with exactly this text, wherever Element Plus rendered it.
function button(text: string, within: ParentNode = document.body): HTMLButtonElement {
  const found = [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)
  if (!found) throw new Error(`no button ${text}`)
  return found
}

async function click(element: HTMLElement): Promise<void> {
  element.click()
  await settle()
}

describe('deactivating a company or a role asks first', () => {
  const cases = [
    {
      what: 'company',
      view: OrganizationView,
      setUp: () => {
        answers['GET /api/organizations'] = () =>
          ok([{ id: 7, code: 'HD', name: '华东仓储', status: 'active', default_timezone: 'Asia/Shanghai', created_at: '2026-01-05T08:00:00Z' }])
        answers['PUT /api/organizations/7'] = (seen) => ok({ id: 7, ...JSON.parse(seen.body) })
      },
      deactivate: async () => {
        const inactive = [...document.querySelectorAll<HTMLInputElement>('.el-dialog input[type=radio]')].find((r) => r.value === 'inactive')!
        inactive.click()
        await settle()
      },
      question: '停用后，用户将不能进入“华东仓储”。确定停用吗？',
      sent: { code: 'HD', name: '华东仓储', status: 'inactive', default_timezone: 'Asia/Shanghai' },
    },
    {
      what: 'role',
      view: RoleView,
      setUp: () => {
        answers['GET /api/roles'] = () => ok([{ id: 3, code: 'warehouse_admin', name: '仓库管理员', enabled: true, permissions: [] }])
        answers['GET /api/permissions'] = () => ok([])
        answers['PUT /api/roles/3'] = () => ok(null)
      },
      deactivate: () => click(document.querySelector<HTMLElement>('.el-dialog .el-switch')!),
      question: '停用后，持有角色“仓库管理员”的用户将失去它的权限。确定停用吗？',
      sent: { name: '仓库管理员', enabled: false, permission_codes: [] },
    },
  ]

  it.each(cases)('$what: a save that keeps it enabled asks nothing; deactivating waits for a yes', async ({ view, setUp, deactivate, question, sent }) => {
    setUp()
    mounted = mount(view, { attachTo: document.body })
    await settle()
    const puts = () => server.seen.filter((s) => s.method === 'PUT').map((p) => JSON.parse(p.body))

    await click(button('编辑'))
    await click(button('保存', document.querySelector('.el-dialog')!))
    expect(document.querySelector('.el-message-box')).toBeNull()
    expect(puts()).toHaveLength(1)

    await click(button('编辑'))
    await deactivate()
    await click(button('保存', document.querySelector('.el-dialog')!))
    const box = document.querySelector('.el-message-box')
    expect(box?.textContent).toContain(question)
    await click(button('取消', box!))
    expect(puts()).toHaveLength(1)

    await click(button('保存', document.querySelector('.el-dialog')!))
    await click(button('停用', document.querySelector('.el-message-box')!))
    expect(puts().slice(1)).toEqual([sent])
  })
})

describe('exporting a large list', () => {
  interface Row {
    code: string
  }
  const all: Row[] = Array.from({ length: 250 }, (_, i) => ({ code: `C${String(i).padStart(3, '0')}` }))
  const columns: ExportColumn<Row>[] = [{ title: '编码', value: (r) => r.code }]

  it('shows how far it is, page by page, and writes every row in the list\'s order', async () => {
    const asked: { offset: number; sort: SortQuery }[] = []
    let release = () => {}
    const held = new Promise<void>((done) => (release = done))
    const Harness = defineComponent({
      setup() {
        const list = useListPage({
          filters: {},
          sortable: ['code'],
          fetch: async (_f, limit, offset, sort) => {
            asked.push({ offset, sort })
            if (offset === 100) await held
            return { items: all.slice(offset, offset + limit), limit, offset, total: all.length, has_more: offset + limit < all.length }
          },
        })
        return () => h(ListExport<Row>, { name: '物料', columns, fetchAll: list.fetchAll })
      },
    })
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/list', component: Harness }] })
    await router.push('/list?sort=code&order=desc')
    await router.isReady()
    const blobs: Blob[] = []
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL: (blob: Blob) => (blobs.push(blob), 'blob:export'), revokeObjectURL: () => {} }))
    mounted = mount(defineComponent({ render: () => h(RouterView) }), { global: { plugins: [router] }, attachTo: document.body })
    await settle()
    asked.length = 0

    mounted.findComponent({ name: 'ElDropdown' }).vm.$emit('command', 'csv')
    await settle()
    const exportButton = mounted.find('[data-testid=export]')
    expect(exportButton.text()).toBe('导出中 100/250')
    expect(exportButton.classes()).toContain('is-loading')
    release()
    await settle()
    expect(exportButton.text()).toBe('导出')
    expect(asked).toEqual([0, 100, 200].map((offset) => ({ offset, sort: { sort: 'code', order: 'desc' } })))
    // Blob.text() reads past the byte-order mark.
    const lines = (await blobs[0].text()).split('\r\n')
    expect(lines.slice(0, 3)).toEqual(['编码', 'C000', 'C001'])
    expect(lines).toHaveLength(252)
    expect(document.body.textContent).toContain('已导出 250 行')
    vi.unstubAllGlobals()
  })
})

describe('the sort of a list shown as cards', () => {
  it('offers each field both ways and hands the choice on as a header click would', async () => {
    const fields = [
      { field: 'code', label: '编码' },
      { field: 'quantity', label: '库存' },
    ]
    const wrapper = mount(ListSortSelect, { props: { fields, sort: { sort: 'quantity', order: 'desc' } }, attachTo: document.body })
    mounted = wrapper
    const select = wrapper.findComponent({ name: 'ElSelect' })
    expect(select.props('modelValue')).toBe('quantity:desc')
    await wrapper.setProps({ sort: { sort: 'code' } })
    expect(select.props('modelValue')).toBe('code:asc')
    await wrapper.find('.el-select__wrapper').trigger('click')
    await settle()
    expect([...document.querySelectorAll('.el-select-dropdown__item')].map((o) => o.textContent?.trim())).toEqual(['编码 ↑', '编码 ↓', '库存 ↑', '库存 ↓'])
    select.vm.$emit('update:modelValue', 'quantity:desc')
    select.vm.$emit('update:modelValue', '')
    expect(wrapper.emitted('sortChange')).toEqual([[{ prop: 'quantity', order: 'descending' }], [{ prop: null, order: null }]])
  })
})

describe('Enter in a dialog', () => {
  it.each([
    { key: { key: 'Enter' }, saves: 1 },
    // An input method still composing, or Shift for a new line, keeps typing.
    { key: { key: 'Enter', isComposing: true }, saves: 0 },
    { key: { key: 'Enter', shiftKey: true }, saves: 0 },
  ])('$key saves $saves time(s)', async ({ key, saves }) => {
    answers['GET /api/organizations'] = () =>
      ok([{ id: 7, code: 'HD', name: '华东仓储', status: 'active', default_timezone: 'Asia/Shanghai', created_at: '2026-01-05T08:00:00Z' }])
    answers['PUT /api/organizations/7'] = (seen) => ok({ id: 7, ...JSON.parse(seen.body) })
    mounted = mount(OrganizationView, { attachTo: document.body })
    await settle()
    await click(button('编辑'))
    const name = [...document.querySelectorAll<HTMLInputElement>('.el-dialog input')].find((i) => i.value === '华东仓储')!
    name.value = '华东仓储二部'
    name.dispatchEvent(new Event('input'))
    name.dispatchEvent(new KeyboardEvent('keydown', { ...key, bubbles: true }))
    await settle()
    const puts = server.seen.filter((s) => s.method === 'PUT').map((p) => JSON.parse(p.body))
    expect(puts).toHaveLength(saves)
    if (saves) expect(puts[0].name).toBe('华东仓储二部')
  })
})
