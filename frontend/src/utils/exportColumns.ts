import type { MaterialApplication, MaterialLog, Stock, StockLog } from '@/api/types'
import type { ExportColumn } from './exportTable'
import { formatTime } from './format'
import { APPLICATION_STATUS_LABELS, CHANGE_TYPE_LABELS, OPERATION_LABELS } from './labels'
import { referenceText } from './references'

// Columns of the lists that several screens show, as the tables title them,
// for exports.
export const STOCK_COLUMNS: ExportColumn<Stock>[] = [
  { title: '编码', value: (s) => s.material_code },
  { title: '名称', value: (s) => s.name },
  { title: '规格', value: (s) => s.spec },
  { title: '大类', value: (s) => s.major_category },
  { title: '小类', value: (s) => s.minor_category },
  { title: '库存', value: (s) => s.total_on_hand, decimal: true },
  { title: '单位', value: (s) => s.unit },
  { title: '预警值', value: (s) => (s.warning_configured ? s.warning_stock : ''), decimal: true },
  { title: '库存状态', value: (s) => (s.stock_status === 'low' ? '低库存' : '正常') },
]

export const APPLICATION_COLUMNS: ExportColumn<MaterialApplication>[] = [
  { title: '申请单号', value: (a) => a.application_no ?? `#${a.id}` },
  { title: '申请人', value: (a) => a.username },
  { title: '用途', value: (a) => a.purpose },
  { title: '物料', value: (a) => (a.items ?? []).map((i) => `${i.material_code} ${i.material_name} × ${i.quantity}`).join('，') },
  { title: '状态', value: (a) => APPLICATION_STATUS_LABELS[a.status] ?? a.status },
  { title: '提交时间', value: (a) => formatTime(a.created_at) },
]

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
