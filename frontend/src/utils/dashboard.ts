import type { CategoryStock } from '@/api/types'

export function categoryLabel(row: CategoryStock): string {
  return row.category_id === null ? '未分类' : `${row.category_name}（${row.category_code}）`
}

// Amounts become numbers here only because a chart needs numbers; tables
// keep the exact texts.
export function categoryBars(rows: CategoryStock[]): { label: string; quantity: number }[] {
  return rows.map((row) => ({ label: categoryLabel(row), quantity: Number(row.total_on_hand) }))
}
