import { api } from './http'
import type { BusinessPartner, CodeRule, MaterialCategory, NextMaterialCode, Page, SortQuery, Unit, Warehouse, WarehouseLocation } from './types'

export type CategoryInput = Pick<MaterialCategory, 'code' | 'name' | 'description' | 'status'> & { parent_id: number | null }
export type UnitInput = Pick<Unit, 'code' | 'name' | 'precision_scale' | 'status'>
export type CodeRuleInput = Pick<CodeRule, 'category_id' | 'prefix' | 'sequence_length' | 'next_sequence' | 'status'>
export type PartnerInput = Omit<BusinessPartner, 'id' | 'organization_id' | 'business_partner_id'>
export type WarehouseInput = Pick<Warehouse, 'code' | 'name' | 'status'>
export type LocationInput = Pick<WarehouseLocation, 'code' | 'name' | 'status'>

export interface PartnerFilter {
  role: '' | 'supplier' | 'customer'
  category: '' | 'material' | 'finished_product' | 'unclassified'
  // Part of the partner code or legal name.
  search?: string
  limit: number
  offset: number
}

export const masterApi = {
  categories: () => api.get<MaterialCategory[]>('/api/material-categories'),
  createCategory: (input: CategoryInput) => api.post<MaterialCategory>('/api/material-categories', input),
  updateCategory: (id: number, input: CategoryInput) => api.put<MaterialCategory>(`/api/material-categories/${id}`, input),
  units: () => api.get<Unit[]>('/api/units'),
  createUnit: (input: UnitInput) => api.post<Unit>('/api/units', input),
  updateUnit: (id: number, input: UnitInput) => api.put<Unit>(`/api/units/${id}`, input),
  codeRules: () => api.get<CodeRule[]>('/api/code-rules'),
  createCodeRule: (input: CodeRuleInput) => api.post<CodeRule>('/api/code-rules', input),
  updateCodeRule: (id: number, input: CodeRuleInput) => api.put<CodeRule>(`/api/code-rules/${id}`, input),
  nextCode: (categoryId: number) => api.get<NextMaterialCode>('/api/code-rules/next', { category_id: categoryId }),
  partners: (filter: PartnerFilter, sort: SortQuery = {}) => api.get<Page<BusinessPartner>>('/api/partners', { ...filter, ...sort }),
  createPartner: (input: PartnerInput) => api.post<BusinessPartner>('/api/partners', input),
  updatePartner: (id: number, input: PartnerInput) => api.put<BusinessPartner>(`/api/partners/${id}`, input),
  warehouses: () => api.get<Warehouse[]>('/api/warehouses'),
  createWarehouse: (input: WarehouseInput) => api.post<Warehouse>('/api/warehouses', input),
  updateWarehouse: (id: number, input: WarehouseInput) => api.put<Warehouse>(`/api/warehouses/${id}`, input),
  createLocation: (warehouseId: number, input: LocationInput) =>
    api.post<WarehouseLocation>(`/api/warehouses/${warehouseId}/locations`, input),
  updateLocation: (warehouseId: number, id: number, input: LocationInput) =>
    api.put<WarehouseLocation>(`/api/warehouses/${warehouseId}/locations/${id}`, input),
}
