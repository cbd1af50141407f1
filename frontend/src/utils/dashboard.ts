import type { Stock, StockLog } from '@/api/types'
import { formatDay } from './format'

// Chart figures from the stock lists. Amounts become numbers here only
// because a chart needs numbers; tables keep the exact texts.

export function stockByMajorCategory(rows: Stock[]): { category: string; quantity: number }[] {
  const totals = new Map<string, number>()
  for (const row of rows) {
    const key = row.major_category || '未分类'
    totals.set(key, (totals.get(key) ?? 0) + Number(row.total_on_hand))
  }
  return [...totals.entries()].map(([category, quantity]) => ({ category, quantity })).sort((a, b) => b.quantity - a.quantity)
}

export interface DailyMovement {
  day: string
  inbound: number
  outbound: number
}

// One entry per calendar day (local time) of the `days` days ending today,
// oldest first; logs outside the window are ignored.
export function dailyMovements(logs: StockLog[], days: number, today: Date): DailyMovement[] {
  const result: DailyMovement[] = []
  const index = new Map<string, DailyMovement>()
  for (let back = days - 1; back >= 0; back--) {
    const date = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back)
    const entry = { day: formatDay(date), inbound: 0, outbound: 0 }
    result.push(entry)
    index.set(entry.day, entry)
  }
  for (const log of logs) {
    const entry = index.get(formatDay(new Date(log.created_at)))
    if (!entry) continue
    const amount = Math.abs(Number(log.change_quantity))
    if (log.change_type === 'inbound') entry.inbound += amount
    else entry.outbound += amount
  }
  return result
}
