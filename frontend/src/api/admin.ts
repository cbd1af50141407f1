import { api, request } from './http'
import type { Organization, Page, Permission, Role, SortQuery, User } from './types'

export interface UserInput {
  username?: string
  password?: string
  description: string
  role_ids: number[]
  organization_ids: number[]
  default_organization_id: number | null
}

export interface RoleInput {
  name: string
  enabled: boolean
  permission_codes: string[]
}

export type OrganizationInput = Pick<Organization, 'code' | 'name' | 'status' | 'default_timezone'>

export const adminApi = {
  users: (search: string, limit: number, offset: number, sort: SortQuery = {}) =>
    api.get<Page<User>>('/api/users', { search, limit, offset, ...sort }),
  createUser: (input: UserInput) => api.post<User>('/api/users', input),
  updateUser: (id: number, input: UserInput) => request<null>('PUT', `/api/users/${id}`, { body: input }),
  deleteUser: (id: number) => api.del<null>(`/api/users/${id}`),
  organizations: () => api.get<Organization[]>('/api/organizations'),
  createOrganization: (input: OrganizationInput) => api.post<Organization>('/api/organizations', input),
  updateOrganization: (id: number, input: OrganizationInput) => api.put<Organization>(`/api/organizations/${id}`, input),
  roles: () => api.get<Role[]>('/api/roles'),
  updateRole: (id: number, input: RoleInput) => api.put<null>(`/api/roles/${id}`, input),
  permissions: () => api.get<Permission[]>('/api/permissions'),
}
