import type { MaterialLog, StockLog } from '@/api/types'
import type { ExportColumn } from './exportTable'
import { formatTime } from './format'
import { CHANGE_TYPE_LABELS, OPERATION_LABELS } from './labels'
import { referenceText } from './references'

// Ledger columns as the tables show them, for exports.
export const STOCK_LOG_COLUMNS: ExportColumn<StockLog>[] = [
  { title: '时间', value: (l) => formatTime(l.created_at) },
  { title: '物料编码', value: (l) => l.material_code },
  { title: '物料名称', value: (l) => l.material_name },
  { title: '类型', value: (l) => CHANGE_TYPE_LABELS[l.change_type] ?? l.change_type },
  { title: '变动前', value: (l) => l.before_quantity, decimal: true },
  { title: '变动', value: (l) => l.change_quantity, decimal: true },
  { title: '变动后', value: (l) => l.after_quantity, decimal: true },
  { title: '来源单据', value: referenceText },
]

export const MATERIAL_LOG_COLUMNS: ExportColumn<MaterialLog>[] = [
  { title: '时间', value: (l) => formatTime(l.created_at) },
  { title: '类型', value: (l) => OPERATION_LABELS[l.operation_type] ?? l.operation_type },
  { title: '物料编码', value: (l) => l.material_code },
  { title: '物料名称', value: (l) => l.material_name },
  { title: '操作人', value: (l) => l.operator },
  { title: '说明', value: (l) => l.description },
]
