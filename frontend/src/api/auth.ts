import { api, request } from './http'
import type { LoginResponse, OrganizationAccess, OrganizationContext, User } from './types'

export const authApi = {
  login: (username: string, password: string) =>
    request<LoginResponse>('POST', '/api/auth/login', { body: { username, password }, anonymous: true }).then((a) => a.data),
  logout: () => api.post<null>('/api/auth/logout'),
  me: () => api.get<User>('/api/auth/me'),
  organizations: () => api.get<OrganizationAccess>('/api/auth/organizations'),
  switchOrganization: (organizationId: number, previousId: number | null) =>
    api.post<OrganizationContext>('/api/auth/organization-context', {
      organization_id: organizationId,
      ...(previousId ? { previous_organization_id: previousId } : {}),
    }),
  websocketTicket: () => api.post<{ ticket: string; expires_at: number }>('/api/auth/websocket-ticket'),
}
