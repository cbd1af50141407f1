import { defineStore } from 'pinia'
import { ref } from 'vue'
import { authApi } from '@/api/auth'
import { ApiError, serverOrigin } from '@/api/http'
import type { InboundOrder, OutboundOrder, StockUpdateEvent } from '@/api/types'
import { backoffDelay } from '@/utils/backoff'

export function describeStockEvent(event: StockUpdateEvent): string {
  const order = event.data as (Partial<InboundOrder> & Partial<OutboundOrder>) | undefined
  const kind = event.action === 'inbound' ? '入库单' : '出库单'
  const number = order?.inbound_no ?? order?.outbound_no ?? `#${event.order_id}`
  const lines = order?.items?.length
  // Only a deletion's event comes without the order.
  const done = order ? '已保存' : '已删除'
  return `${kind} ${number}${lines ? `（${lines} 行）` : ''} ${done}，库存已更新`
}

export function parseStockEvent(text: string): StockUpdateEvent | null {
  try {
    const value = JSON.parse(text) as Partial<StockUpdateEvent>
    if (value?.type !== 'stock_update' || typeof value.organization_id !== 'number') return null
    return value as StockUpdateEvent
  } catch {
    return null
  }
}

type Listener = (event: StockUpdateEvent) => void

// One live connection per tab, for the organization in use. Every attempt
// asks for a fresh one-shot ticket; drops are retried with growing delays.
export const useLiveStore = defineStore('live', () => {
  const connected = ref(false)
  // Raised for every event of the current organization; views watch it.
  const stockVersion = ref(0)
  const listeners = new Set<Listener>()

  let socket: WebSocket | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let attempt = 0
  let generation = 0
  let organizationId: number | null = null

  function socketUrl(ticket: string): string {
    return `${serverOrigin().replace(/^http/, 'ws')}/ws?ticket=${encodeURIComponent(ticket)}`
  }

  function schedule(run: number) {
    if (run !== generation) return
    const delay = backoffDelay(attempt++)
    timer = setTimeout(() => void connect(run), delay)
  }

  async function connect(run: number) {
    timer = null
    let ticket: string
    try {
      ticket = (await authApi.websocketTicket()).ticket
    } catch (error) {
      // A lost session is handled by the API client; anything else is retried.
      if (error instanceof ApiError && error.status === 401) return
      schedule(run)
      return
    }
    if (run !== generation) return
    const ws = new WebSocket(socketUrl(ticket))
    socket = ws
    ws.onopen = () => {
      if (run !== generation) return
      connected.value = true
      attempt = 0
    }
    ws.onmessage = (message) => {
      const event = typeof message.data === 'string' ? parseStockEvent(message.data) : null
      if (!event || event.organization_id !== organizationId) return
      stockVersion.value++
      for (const listener of listeners) listener(event)
    }
    // A failed or aborted connection also closes; the close handler retries.
    ws.onerror = () => undefined
    ws.onclose = () => {
      if (socket === ws) socket = null
      if (run !== generation) return
      connected.value = false
      schedule(run)
    }
  }

  function start(forOrganization: number) {
    stop()
    organizationId = forOrganization
    void connect(generation)
  }

  function stop() {
    generation++
    if (timer) clearTimeout(timer)
    timer = null
    attempt = 0
    socket?.close(1000)
    socket = null
    connected.value = false
    organizationId = null
  }

  function onEvent(listener: Listener): () => void {
    listeners.add(listener)
    return () => listeners.delete(listener)
  }

  return { connected, stockVersion, start, stop, onEvent }
})
