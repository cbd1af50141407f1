import { createPinia, setActivePinia } from 'pinia'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { configureSession, setBaseUrl } from '@/api/http'
import { useOrganizationStore } from '@/stores/organization'
import { useSessionStore } from '@/stores/session'
import { envelope, startServer, type Seen } from './testServer'

const user = (id: number, roles: { code: string; enabled: boolean }[]) => ({
  organization_ids: [3, 4],
  default_organization_id: 4,
  id,
  username: `u${id}`,
  role: '',
  roles: roles.map((r, i) => ({ id: i + 1, name: r.code, permissions: [], created_at: '', updated_at: '', ...r })),
  description: '',
  created_at: '2026-10-08T09:30:00Z',
})

const organizations = {
  organizations: [
    { id: 3, code: 'N', name: '北方', status: 'active', warehouse: null },
    { id: 4, code: 'S', name: '南方', status: 'active', warehouse: null },
  ],
  default_organization_id: 4,
}

function route(seen: Seen) {
  switch (seen.url) {
    case '/api/auth/login': {
      const { username } = JSON.parse(seen.body)
      if (username === 'admin') return { status: 200, body: envelope(0, 'success', { token: 't-admin', user: user(1, [{ code: 'super_admin', enabled: true }]) }) }
      return { status: 200, body: envelope(0, 'success', { token: 't-clerk', user: user(2, [{ code: 'super_admin', enabled: false }]) }) }
    }
    case '/api/auth/logout':
      return { status: 200, body: envelope(0, 'logout successful') }
    case '/api/auth/organizations':
      return { status: 200, body: envelope(0, 'success', organizations) }
    case '/api/auth/organization-context':
      return { status: 200, body: envelope(0, 'success', { organization_id: JSON.parse(seen.body).organization_id }) }
    default:
      return { status: 404, body: '' }
  }
}

let server: Awaited<ReturnType<typeof startServer>>
beforeAll(async () => {
  server = await startServer(route)
  setBaseUrl(server.url)
})
afterAll(() => server.close())
beforeEach(() => {
  localStorage.clear()
  server.seen.length = 0
  setActivePinia(createPinia())
  const session = useSessionStore()
  const organization = useOrganizationStore()
  configureSession({ token: () => session.token, organizationId: () => organization.currentId, unauthorized: () => {}, organizationDenied: () => {} })
})

// A reload is a fresh store over the same storage.
function reload() {
  setActivePinia(createPinia())
}

describe('session store', () => {
  it('keeps the session across a reload until sign-out', async () => {
    await useSessionStore().login('admin', 'pw')
    reload()
    const session = useSessionStore()
    expect(session.signedIn).toBe(true)
    expect(session.isSuperAdmin).toBe(true)
    await session.logout()
    expect(server.seen.at(-1)?.headers.authorization).toBe('Bearer t-admin')
    reload()
    expect(useSessionStore().signedIn).toBe(false)
  })

  it('does not count a disabled super administrator role', async () => {
    const session = useSessionStore()
    await session.login('clerk', 'pw')
    expect(session.isSuperAdmin).toBe(false)
  })
})

describe('organization store', () => {
  it('records the switch with the previous organization and remembers it per user', async () => {
    await useSessionStore().login('clerk', 'pw')
    const organization = useOrganizationStore()
    organization.restore(2)
    await organization.load()
    await organization.switchTo(3)
    await organization.switchTo(4)
    const switches = server.seen.filter((s) => s.url === '/api/auth/organization-context').map((s) => JSON.parse(s.body))
    expect(switches).toEqual([{ organization_id: 3 }, { organization_id: 4, previous_organization_id: 3 }])

    reload()
    const again = useOrganizationStore()
    again.restore(2)
    expect(again.currentId).toBe(4)
    again.restore(1)
    expect(again.currentId).toBeNull()
  })

  it('forgets a remembered organization that is no longer in the list', async () => {
    localStorage.setItem('wms.organization.2', '99')
    const organization = useOrganizationStore()
    organization.restore(2)
    expect(organization.currentId).toBe(99)
    await organization.load()
    expect(organization.currentId).toBeNull()
    expect(localStorage.getItem('wms.organization.2')).toBeNull()
  })
})
