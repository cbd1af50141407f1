import type { StockLog } from '@/api/types'
import { REFERENCE_TYPE_LABELS } from './labels'

// Where the order or request behind a ledger entry is shown.
export function referenceLink(log: Pick<StockLog, 'reference_type' | 'reference_id'>): string | null {
  if (log.reference_type === 'inbound') return `/inbound/${log.reference_id}`
  if (log.reference_type === 'outbound') return `/outbound/${log.reference_id}`
  if (log.reference_type === 'application') return '/applications/my'
  return null
}

// "出库单 OUT-00000015"; the id only when the server names no number.
export function referenceText(log: Pick<StockLog, 'reference_type' | 'reference_id' | 'reference_no'>): string {
  const kind = REFERENCE_TYPE_LABELS[log.reference_type] ?? log.reference_type
  return `${kind} ${log.reference_no || `#${log.reference_id}`}`
}

export function materialText(log: { material_id: number; material_code?: string; material_name?: string }): string {
  return log.material_code ? `${log.material_code} ${log.material_name ?? ''}`.trim() : `#${log.material_id}`
}
