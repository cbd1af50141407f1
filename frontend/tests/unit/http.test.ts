// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { ApiError, buildUrl, configureSession, NETWORK_FAILURE, ORGANIZATION_DENIED, request, setBaseUrl } from '@/api/http'
import { envelope, startServer, type Reply } from './testServer'

const replies: Record<string, Reply> = {
  '/ok': { status: 200, body: envelope(0, 'success', { id: 7 }) },
  '/created': { status: 201, body: envelope(0, 'Material created successfully', { id: 8 }) },
  '/bad': { status: 400, body: envelope(400, "Key: 'LoginRequest.Username' Error:Field validation for 'Username' failed on the 'required' tag") },
  '/expired': { status: 401, body: envelope(401, 'invalid or expired token') },
  '/denied': { status: 403, body: envelope(403, ORGANIZATION_DENIED) },
  '/admin': { status: 403, body: envelope(403, 'admin access required') },
  '/review': { status: 401, body: envelope(401, 'admin only') },
  '/throttled': { status: 429, body: envelope(429, 'too many login attempts, please try again later') },
  '/missing': { status: 404, body: '404 page not found', type: 'text/plain' },
  '/crash': { status: 500, body: '' },
  '/busy': { status: 503, body: envelope(503, '服务繁忙，请稍后重试') },
  '/garbled': { status: 200, body: '<html>' },
}

let server: Awaited<ReturnType<typeof startServer>>
const events: string[] = []
const session = { token: 'tok' as string | null, organization: 3 as number | null }

beforeAll(async () => {
  server = await startServer((seen) => replies[seen.url.split('?')[0]] ?? { status: 404, body: '' })
  setBaseUrl(server.url)
  configureSession({
    token: () => session.token,
    organizationId: () => session.organization,
    unauthorized: (error) => events.push(`unauthorized:${error.message}`),
    organizationDenied: (error) => events.push(`denied:${error.message}`),
  })
})
afterAll(() => server.close())
beforeEach(() => {
  events.length = 0
  server.seen.length = 0
  session.token = 'tok'
  session.organization = 3
})

describe('request', () => {
  it('unwraps the envelope and sends the session headers and JSON body', async () => {
    const answer = await request<{ id: number }>('POST', '/created', { body: { name: '螺栓' } })
    expect(answer).toEqual({ data: { id: 8 }, message: 'Material created successfully' })
    const [seen] = server.seen
    expect(seen.headers.authorization).toBe('Bearer tok')
    expect(seen.headers['x-organization-id']).toBe('3')
    expect(seen.headers['content-type']).toBe('application/json')
    expect(JSON.parse(seen.body)).toEqual({ name: '螺栓' })
  })

  it('sends no session headers for the sign-in call or when none is held', async () => {
    await request('POST', '/ok', { anonymous: true, body: {} })
    session.token = null
    session.organization = null
    await request('GET', '/ok')
    for (const seen of server.seen) {
      expect(seen.headers.authorization).toBeUndefined()
      expect(seen.headers['x-organization-id']).toBeUndefined()
    }
  })

  it.each([
    ['/bad', 400, "Key: 'LoginRequest.Username' Error:Field validation for 'Username' failed on the 'required' tag", []],
    ['/expired', 401, 'invalid or expired token', ['unauthorized:invalid or expired token']],
    ['/denied', 403, ORGANIZATION_DENIED, [`denied:${ORGANIZATION_DENIED}`]],
    ['/admin', 403, 'admin access required', []],
    ['/review', 401, 'admin only', []],
    ['/throttled', 429, 'too many login attempts, please try again later', []],
    ['/missing', 404, '请求的资源不存在', []],
    ['/crash', 500, '服务器错误（HTTP 500）', []],
    ['/busy', 503, '服务繁忙，请稍后重试', []],
    ['/garbled', 0, '服务器返回了无法识别的内容', []],
  ])('%s fails with status %i and a message to show', async (path, status, message, expectedEvents) => {
    const failure = await request('GET', path).catch((error: unknown) => error)
    expect(failure).toBeInstanceOf(ApiError)
    expect(failure).toMatchObject({ status, message })
    expect(events).toEqual(expectedEvents)
  })

  it('does not treat a refused sign-in as a lost session', async () => {
    await expect(request('POST', '/expired', { anonymous: true })).rejects.toMatchObject({ status: 401 })
    expect(events).toEqual([])
  })

  it('reports an unreachable server as a network failure', async () => {
    const closed = await startServer(() => ({ status: 200, body: '' }))
    await closed.close()
    setBaseUrl(closed.url)
    try {
      await expect(request('GET', '/ok')).rejects.toMatchObject({ status: 0, message: NETWORK_FAILURE })
    } finally {
      setBaseUrl(server.url)
    }
  })
})

describe('buildUrl', () => {
  it.each([
    [{}, '/api/materials'],
    [{ search: '', status: 'all', limit: 20, offset: 0 }, '/api/materials?status=all&limit=20&offset=0'],
    [{ search: '螺栓 M8', category: undefined, x: null }, '/api/materials?search=%E8%9E%BA%E6%A0%93+M8'],
  ])('%o', (query, url) => {
    expect(buildUrl('/api/materials', query)).toBe(url)
  })
})
