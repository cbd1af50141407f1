import { createServer, type IncomingMessage, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { flushPromises } from '@vue/test-utils'

export interface Seen {
  method: string
  url: string
  headers: IncomingMessage['headers']
  body: string
}

export type Reply = { status: number; body: string; type?: string }

// A real HTTP server on loopback whose answers the test chooses per path.
export async function startServer(route: (seen: Seen) => Reply): Promise<{ url: string; seen: Seen[]; close: () => Promise<void> }> {
  const seen: Seen[] = []
  const server: Server = createServer((request, response) => {
    // jsdom's XMLHttpRequest (an upload that reports its progress) asks
    // across origins first; fetch does not. Not recorded as seen.
    const cors = { 'Access-Control-Allow-Origin': request.headers.origin ?? '*' }
    if (request.method === 'OPTIONS') {
      response.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': request.headers['access-control-request-method'] ?? 'GET',
        'Access-Control-Allow-Headers': request.headers['access-control-request-headers'] ?? '',
      })
      response.end()
      return
    }
    let body = ''
    request.on('data', (chunk) => (body += chunk))
    request.on('end', () => {
      const entry = { method: request.method ?? '', url: request.url ?? '', headers: request.headers, body }
      seen.push(entry)
      const reply = route(entry)
      response.writeHead(reply.status, { ...cors, 'Content-Type': reply.type ?? 'application/json; charset=utf-8' })
      response.end(reply.body)
    })
  })
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done))
  const { port } = server.address() as AddressInfo
  return {
    url: `http://127.0.0.1:${port}`,
    seen,
    close: () => new Promise((done) => server.close(() => done())),
  }
}

export const envelope = (code: number, message: string, data: unknown = null) => JSON.stringify({ code, message, data })

// Waits until the loopback answers have arrived and rendered.
export async function settle(): Promise<void> {
  for (let i = 0; i < 8; i++) {
    await new Promise((r) => setTimeout(r, 25))
    await flushPromises()
  }
}
