import { api } from './http'
import type {
  Dashboard,
  Decimal,
  InboundOrder,
  InboundRecord,
  InventoryBalanceDetail,
  OutboundOrder,
  OutboundRecord,
  Page,
  SortQuery,
  Stock,
  StockLog,
} from './types'

export interface InboundLineInput {
  material_id: number
  quantity: number
  warning_stock?: Decimal
  warning_enabled?: boolean
}

export interface InboundInput {
  handler: string
  supplier: string
  remark: string
  items: InboundLineInput[]
}

export interface OutboundInput {
  receiver: string
  remark: string
  items: { material_id: number; quantity: number }[]
}

export const inboundApi = {
  list: (search: string, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<InboundOrder>>('/api/inbound', { search, limit, offset, ...sort }),
  get: (id: number) => api.get<InboundOrder>(`/api/inbound/${id}`),
  create: (input: InboundInput) => api.post<InboundOrder>('/api/inbound', input),
  update: (id: number, input: InboundInput) => api.put<InboundOrder>(`/api/inbound/${id}`, input),
  remove: (id: number) => api.del<null>(`/api/inbound/${id}`),
  byMaterial: (materialId: number) => api.get<InboundRecord[]>(`/api/inbound/materials/${materialId}`),
}

export const outboundApi = {
  list: (search: string, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<OutboundOrder>>('/api/outbound', { search, limit, offset, ...sort }),
  get: (id: number) => api.get<OutboundOrder>(`/api/outbound/${id}`),
  create: (input: OutboundInput) => api.post<OutboundOrder>('/api/outbound', input),
  update: (id: number, input: OutboundInput) => api.put<OutboundOrder>(`/api/outbound/${id}`, input),
  remove: (id: number) => api.del<null>(`/api/outbound/${id}`),
  byMaterial: (materialId: number) => api.get<OutboundRecord[]>(`/api/outbound/materials/${materialId}`),
}

// Days are the calendar days of the browser's clock.
export const dashboardApi = {
  get: (now = new Date()) => api.get<Dashboard>('/api/dashboard', { utc_offset: -now.getTimezoneOffset() }),
}

export const stockApi = {
  list: (search: string, category: string, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<Stock>>('/api/stock', { search, category, limit, offset, ...sort }),
  warning: (limit: number, offset: number, sort: SortQuery = {}) => api.get<Page<Stock>>('/api/stock/warning', { limit, offset, ...sort }),
  logs: (limit: number, offset: number) => api.get<Page<StockLog>>('/api/stock/logs', { limit, offset }),
  logsOf: (materialId: number, limit: number, offset: number) =>
    api.get<Page<StockLog>>(`/api/stock/logs/${materialId}`, { limit, offset }),
  get: (materialId: number) => api.get<Stock>(`/api/stock/${materialId}`),
  details: (materialId: number) => api.get<InventoryBalanceDetail[]>(`/api/stock/${materialId}/details`),
  setWarning: (materialId: number, warningStock: Decimal, enabled: boolean) =>
    api.put<null>(`/api/stock/${materialId}/warning`, { warning_stock: warningStock, enabled }),
}
