import type { RouteLocationRaw } from 'vue-router'
import type { StockLog } from '@/api/types'
import { REFERENCE_TYPE_LABELS } from './labels'

// Where the order or request behind a ledger entry is shown. A request has
// no page of its own: it is the one row of the request list the user may
// see (every request for administrators, their own for others), in any status.
export function referenceLink(
  log: Pick<StockLog, 'reference_type' | 'reference_id' | 'reference_no'>,
  isSuperAdmin: boolean,
): RouteLocationRaw | null {
  if (log.reference_type === 'inbound') return `/inbound/${log.reference_id}`
  if (log.reference_type === 'outbound') return `/outbound/${log.reference_id}`
  if (log.reference_type === 'application') {
    const no = log.reference_no || applicationNo(log.reference_id)
    return { path: isSuperAdmin ? '/applications' : '/applications/my', query: { status: '', no } }
  }
  return null
}

// The server's spelling of a request number, for answers that name none.
function applicationNo(id: number): string {
  return `AP-${String(id).padStart(8, '0')}`
}

// "出库单 OUT-00000015"; the id only when the server names no number.
export function referenceText(log: Pick<StockLog, 'reference_type' | 'reference_id' | 'reference_no'>): string {
  const kind = REFERENCE_TYPE_LABELS[log.reference_type] ?? log.reference_type
  return `${kind} ${log.reference_no || `#${log.reference_id}`}`
}

export function materialText(log: { material_id: number; material_code?: string; material_name?: string }): string {
  return log.material_code ? `${log.material_code} ${log.material_name ?? ''}`.trim() : `#${log.material_id}`
}
