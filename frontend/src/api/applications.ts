import { api } from './http'
import type { ApplicationStatus, MaterialApplication, Page, SortQuery } from './types'

// `no` is one request's exact number; empty values select every request.
export interface ApplicationFilter {
  status: ApplicationStatus | ''
  no: string
}

export interface ApplicationInput {
  purpose: string
  items: { material_id: number; quantity: number }[]
}

export const applicationsApi = {
  mine: (filter: ApplicationFilter, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<MaterialApplication>>('/api/applications/my', { ...filter, limit, offset, ...sort }),
  all: (filter: ApplicationFilter, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<MaterialApplication>>('/api/applications', { ...filter, limit, offset, ...sort }),
  create: (input: ApplicationInput) => api.post<MaterialApplication>('/api/applications', input),
  cancel: (id: number) => api.post<null>(`/api/applications/${id}/cancel`),
  approve: (id: number, autoOutbound: boolean) => api.post<null>(`/api/applications/${id}/approve`, { auto_outbound: autoOutbound }),
  reject: (id: number, reason: string) => api.post<null>(`/api/applications/${id}/reject`, { reason }),
}
