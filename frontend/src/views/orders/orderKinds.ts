import { inboundApi, outboundApi } from '@/api/inventory'
import type { InboundOrder, OutboundOrder } from '@/api/types'

export type OrderKind = 'inbound' | 'outbound'
export type AnyOrder = InboundOrder | OutboundOrder

// What differs between the two kinds of order on screen.
export const ORDER_KINDS = {
  inbound: {
    title: '入库单',
    partyLabel: '供应商',
    party: (o: AnyOrder) => (o as InboundOrder).supplier,
    number: (o: AnyOrder) => (o as InboundOrder).inbound_no,
    date: (o: AnyOrder) => (o as InboundOrder).inbound_date,
    api: inboundApi,
  },
  outbound: {
    title: '出库单',
    partyLabel: '领用人',
    party: (o: AnyOrder) => (o as OutboundOrder).receiver,
    number: (o: AnyOrder) => (o as OutboundOrder).outbound_no,
    date: (o: AnyOrder) => (o as OutboundOrder).outbound_date,
    api: outboundApi,
  },
} as const
