// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { MaterialCategory, StockUpdateEvent } from '@/api/types'
import { MENU, visibleMenu } from '@/layouts/menu'
import { safeRedirect } from '@/router'
import { describeStockEvent, parseStockEvent } from '@/stores/live'
import { categoryTree } from '@/stores/masterData'
import { backoffDelay } from '@/utils/backoff'
import { formatCode } from '@/utils/codeRule'
import { categoryBars } from '@/utils/dashboard'
import { lineProblem } from '@/utils/orderLines'
import { referenceLink } from '@/utils/references'
import { imageProblem } from '@/utils/upload'

describe('backoffDelay', () => {
  it('doubles from one second up to the cap, spread by at most a fifth', () => {
    const low = (attempt: number) => backoffDelay(attempt, () => 0)
    const high = (attempt: number) => backoffDelay(attempt, () => 1)
    expect([0, 1, 2, 3, 4, 5, 6].map(high)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000])
    expect(low(0)).toBe(800)
    expect(high(1000)).toBe(30000)
  })
})

describe('formatCode', () => {
  it.each([
    ['MAT', 4, 1, 'MAT0001'],
    ['MAT', 4, 9999, 'MAT9999'],
    ['MAT', 4, 10000, 'MAT10000'],
    [' BL ', 1, 7, 'BL7'],
  ])('%j %i %i -> %s', (prefix, length, sequence, code) => {
    expect(formatCode(prefix, length, sequence)).toBe(code)
  })
})

describe('lineProblem', () => {
  it.each([
    [[], '请至少添加一行物料'],
    [[{ material_id: undefined, quantity: 1 }], '第 1 行：请选择物料'],
    [[{ material_id: 1, quantity: 2 }, { material_id: 2, quantity: 0 }], '第 2 行：数量须为正整数'],
    [[{ material_id: 1, quantity: 1.5 }], '第 1 行：数量须为正整数'],
    [[{ material_id: 1, quantity: 1, warning_stock: '-1' }], '第 1 行：预警值须为不小于 0 的数字（最多 6 位小数）'],
    [[{ material_id: 1, quantity: 1, warning_stock: ' 2.5 ' }], null],
    [[{ material_id: 1, quantity: 3, warning_stock: '' }], null],
  ])('%j -> %s', (lines, problem) => {
    expect(lineProblem(lines)).toBe(problem)
  })
})

describe('imageProblem', () => {
  const MB = 1024 * 1024
  it.each([
    ['PHOTO.JPG', MB, null],
    ['a.webp', 5 * MB, null],
    ['a.png', 5 * MB + 1, '图片大小不能超过5MB'],
    ['a.svg', 10, '只支持 JPG、PNG、GIF、BMP、WEBP 格式的图片'],
    ['noextension', 10, '只支持 JPG、PNG、GIF、BMP、WEBP 格式的图片'],
  ])('%s (%i bytes) -> %s', (name, size, problem) => {
    expect(imageProblem({ name, size })).toBe(problem)
  })
})

describe('categoryTree', () => {
  const category = (id: number, parent?: number) => ({ id, code: `C${id}`, name: `c${id}`, parent_id: parent, status: 'active' }) as MaterialCategory
  it('nests subcategories under their parent and keeps orphans at the top', () => {
    const tree = categoryTree([category(1), category(2, 1), category(3, 1), category(4, 99), category(5)])
    expect(tree.map((n) => [n.id, n.children?.map((c) => c.id)])).toEqual([
      [1, [2, 3]],
      [4, undefined],
      [5, undefined],
    ])
  })
})

describe('visibleMenu', () => {
  const titles = (admin: boolean) => visibleMenu(MENU, admin).flatMap((e) => [e.title, ...(e.children ?? []).map((c) => c.title)])
  it('hides administrator entries from members, and empty groups with them', () => {
    const member = titles(false)
    expect(member).not.toContain('系统管理')
    expect(member).not.toContain('申请审批')
    expect(member).not.toContain('业务伙伴')
    expect(member).toContain('我的申请')
    expect(titles(true)).toEqual(expect.arrayContaining(['系统管理', '用户管理', '申请审批', '仓库与库位']))
  })
})

describe('safeRedirect', () => {
  it.each([
    ['/stock?x=1', '/stock?x=1'],
    ['//elsewhere.example/x', '/'],
    ['https://elsewhere.example/', '/'],
    [undefined, '/'],
  ])('%j -> %s', (value, target) => {
    expect(safeRedirect(value)).toBe(target)
  })
})

describe('stock events', () => {
  const event: StockUpdateEvent = {
    type: 'stock_update',
    action: 'inbound',
    organization_id: 3,
    order_id: 41,
    data: { inbound_no: 'IN-00000041', items: [{}, {}] } as never,
  }
  it('parses only stock updates', () => {
    expect(parseStockEvent(JSON.stringify(event))).toEqual(event)
    expect(parseStockEvent('{"type":"other","organization_id":3}')).toBeNull()
    expect(parseStockEvent('not json')).toBeNull()
  })
  it('describes the order for the notice', () => {
    expect(describeStockEvent(event)).toBe('入库单 IN-00000041（2 行） 已保存，库存已更新')
    expect(describeStockEvent({ ...event, action: 'outbound', data: undefined })).toBe('出库单 #41 已删除，库存已更新')
  })
})

describe('dashboard figures', () => {
  it('labels major categories by name and code, the rest as uncategorised', () => {
    expect(
      categoryBars([
        { category_id: 3, category_code: 'RAW', category_name: '原料', total_on_hand: '12.5' },
        { category_id: null, category_code: '', category_name: '', total_on_hand: '4' },
      ]),
    ).toEqual([
      { label: '原料（RAW）', quantity: 12.5 },
      { label: '未分类', quantity: 4 },
    ])
  })
})

describe('referenceLink', () => {
  const request = { reference_type: 'application' as const, reference_id: 42, reference_no: 'AP-00000042' }
  it.each([
    [true, '/applications'],
    [false, '/applications/my'],
  ])('a request leads to its one row in the list an administrator (%s) may see', (admin, path) => {
    expect(referenceLink(request, admin)).toEqual({ path, query: { status: '', no: 'AP-00000042' } })
    expect(referenceLink({ ...request, reference_no: '' }, admin)).toEqual({ path, query: { status: '', no: 'AP-00000042' } })
  })
  it('an order leads to its page', () => {
    expect(referenceLink({ reference_type: 'outbound', reference_id: 7, reference_no: 'OUT-00000007' }, false)).toBe('/outbound/7')
  })
})
