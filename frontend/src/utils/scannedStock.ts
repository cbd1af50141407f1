import { stockApi } from '@/api/inventory'
import { materialsApi } from '@/api/materials'
import type { Page, Stock } from '@/api/types'

// A stock list narrowed to a scanned code: the active material with exactly
// that code, and its stock row if `keep` admits it. Two requests at most.
export async function stockOfCode(code: string, keep: (stock: Stock) => boolean = () => true): Promise<Page<Stock>> {
  const [material] = (await materialsApi.byCode(code, 'active')).items
  const stock = material ? await stockApi.get(material.id) : null
  const items = stock && keep(stock) ? [stock] : []
  return { items, limit: items.length, offset: 0, total: items.length, has_more: false }
}
