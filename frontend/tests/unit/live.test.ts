// @vitest-environment node
import { createPinia, setActivePinia } from 'pinia'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { WebSocket as ClientSocket, WebSocketServer, type WebSocket as ServerSocket } from 'ws'
import { configureSession, setBaseUrl } from '@/api/http'
import { useLiveStore } from '@/stores/live'
import { envelope } from './testServer'

// A loopback server that hands out numbered tickets and, on /ws, sends one
// event of organization 3 and one of organization 4, then drops the client.
let server: Server
let sockets: WebSocketServer
let issued = 0
const connectedWith: string[] = []
let ticketStatus = 200

beforeAll(async () => {
  // The browser's WebSocket, as Node 20 has none of its own.
  globalThis.WebSocket = ClientSocket as unknown as typeof WebSocket
  server = createServer((request, response) => {
    if (request.url === '/api/auth/websocket-ticket' && request.method === 'POST') {
      response.writeHead(ticketStatus, { 'Content-Type': 'application/json' })
      if (ticketStatus !== 200) return response.end(envelope(ticketStatus, 'refused'))
      issued++
      return response.end(envelope(0, 'success', { ticket: `t${issued}`, expires_at: 0 }))
    }
    response.writeHead(404).end()
  })
  sockets = new WebSocketServer({ server, path: '/ws' })
  sockets.on('connection', (socket: ServerSocket, request) => {
    connectedWith.push(new URL(request.url!, 'http://x').searchParams.get('ticket')!)
    const event = (organization: number) =>
      JSON.stringify({ type: 'stock_update', action: 'inbound', organization_id: organization, order_id: 1, data: { inbound_no: 'IN-00000001' } })
    socket.send(event(4))
    socket.send(event(3))
    setTimeout(() => socket.close(1001), 50)
  })
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  setBaseUrl(`http://127.0.0.1:${(server.address() as AddressInfo).port}`)
  configureSession({ token: () => 'tok', organizationId: () => 3, unauthorized: () => {}, organizationDenied: () => {} })
})
afterAll(async () => {
  sockets.close()
  await new Promise((done) => server.close(done))
})
beforeEach(() => {
  setActivePinia(createPinia())
  issued = 0
  connectedWith.length = 0
  ticketStatus = 200
})

const waitFor = async (condition: () => boolean, ms = 5000) => {
  const deadline = Date.now() + ms
  while (!condition()) {
    if (Date.now() > deadline) throw new Error('timed out')
    await new Promise((r) => setTimeout(r, 20))
  }
}

describe('live store', () => {
  it('reconnects after a drop with a fresh ticket and counts only its organization', async () => {
    const live = useLiveStore()
    const heard: number[] = []
    live.onEvent((event) => heard.push(event.organization_id))
    live.start(3)
    await waitFor(() => connectedWith.length >= 2)
    live.stop()
    expect(connectedWith.slice(0, 2)).toEqual(['t1', 't2'])
    expect(heard.every((organization) => organization === 3)).toBe(true)
    expect(live.stockVersion).toBe(heard.length)
    expect(heard.length).toBeGreaterThanOrEqual(1)
  })

  it('retries while tickets are refused and stops for good when told', async () => {
    ticketStatus = 503
    const live = useLiveStore()
    live.start(3)
    await new Promise((r) => setTimeout(r, 1200))
    ticketStatus = 200
    await waitFor(() => connectedWith.length >= 1)
    live.stop()
    const seen = connectedWith.length
    await new Promise((r) => setTimeout(r, 1500))
    expect(connectedWith.length).toBe(seen)
    expect(live.connected).toBe(false)
  })
})
