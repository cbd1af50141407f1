import { isNonNegativeDecimal } from './format'

export interface OrderLine {
  key: number
  material_id: number | undefined
  quantity: number | undefined
  label: string
  // Inbound only: the low-stock threshold to set for the material.
  warning_stock: string
  warning_enabled: boolean
  on_hand: string | null
}

let nextKey = 1
export function newLine(partial: Partial<OrderLine> = {}): OrderLine {
  return {
    key: nextKey++,
    material_id: undefined,
    quantity: undefined,
    label: '',
    warning_stock: '',
    warning_enabled: true,
    on_hand: null,
    ...partial,
  }
}

export interface LineDraft {
  material_id: number | undefined
  quantity: number | undefined
  warning_stock?: string
}

// The checks the server makes on order and request lines, worded for people;
// null when the lines can be sent.
export function lineProblem(lines: LineDraft[]): string | null {
  if (lines.length === 0) return '请至少添加一行物料'
  for (const [index, line] of lines.entries()) {
    const row = `第 ${index + 1} 行`
    if (!line.material_id) return `${row}：请选择物料`
    if (!line.quantity || !Number.isInteger(line.quantity) || line.quantity <= 0) return `${row}：数量须为正整数`
    const warning = line.warning_stock?.trim()
    if (warning && !isNonNegativeDecimal(warning)) return `${row}：预警值须为不小于 0 的数字（最多 6 位小数）`
  }
  return null
}
