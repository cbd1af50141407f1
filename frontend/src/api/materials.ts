import { api, request } from './http'
import type { Material, MaterialLog, Page, SortQuery } from './types'

export type MaterialStatusFilter = 'active' | 'obsolete' | 'all'

export interface MaterialInput {
  material_code: string
  name: string
  material_image: string | null
  spec: string
  manufacturer_model: string | null
  category_id: number | null
  base_unit_id: number | null
  unit: string
  status?: string
}

export interface MaterialLogFilter {
  operation_type: string
  material_id: string
  start_date: string
  end_date: string
  limit: number
  offset: number
}

export const materialsApi = {
  // A major category's id also lists its subcategories' materials.
  list: (search: string, status: MaterialStatusFilter, limit: number, offset: number, categoryId?: number, sort: SortQuery = {}) =>
    api.get<Page<Material>>('/api/materials', { search, status, category_id: categoryId, limit, offset, ...sort }),
  // The material with exactly this code (a scan), if any.
  byCode: (code: string, status: MaterialStatusFilter, search = '') =>
    api.get<Page<Material>>('/api/materials', { code, status, search, limit: 1 }),
  // Any status, in one request; at most 100 ids.
  byIds: (ids: number[]) => api.get<Page<Material>>('/api/materials', { ids: ids.join(','), status: 'all', limit: ids.length }),
  get: (id: number) => api.get<Material>(`/api/materials/${id}`),
  create: (input: MaterialInput) => api.post<Material>('/api/materials', input),
  update: (id: number, input: MaterialInput) => api.put<Material | null>(`/api/materials/${id}`, input),
  obsolete: (id: number) => api.post<null>(`/api/materials/${id}/obsolete`),
  restore: (id: number) => api.post<null>(`/api/materials/${id}/restore`),
  logs: (filter: MaterialLogFilter) => api.get<Page<MaterialLog>>('/api/logs', { ...filter }),
  logsOf: (materialId: number) => api.get<MaterialLog[]>(`/api/logs/materials/${materialId}`),
  uploadImage: (file: File) => {
    const form = new FormData()
    form.append('image', file)
    return request<{ url: string }>('POST', '/api/upload', { form }).then((a) => a.data)
  },
}
