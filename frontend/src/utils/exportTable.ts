// Lists taken to spreadsheets: the screen's column titles, every row the
// filters select, decimals exactly as the server wrote them.

export type CellValue = string | number | null | undefined

export interface ExportColumn<T> {
  title: string
  value: (row: T) => CellValue
  // An exact decimal text ("12.500000"): a number cell when a spreadsheet's
  // number holds it exactly, else the text.
  decimal?: boolean
}

// "12.500000" -> "12.5"; null when not a plain decimal.
export function plainDecimal(text: string): string | null {
  const match = /^(-?)(\d+)(?:\.(\d+))?$/.exec(text.trim())
  if (!match) return null
  const whole = match[2].replace(/^0+(?=\d)/, '')
  const fraction = (match[3] ?? '').replace(/0+$/, '')
  const sign = match[1] && (whole !== '0' || fraction) ? '-' : ''
  return `${sign}${whole}${fraction ? `.${fraction}` : ''}`
}

// The number a spreadsheet stores for a decimal text, or null when a double
// would change it (more than 15 significant digits).
export function exactNumber(text: string): number | null {
  const plain = plainDecimal(text)
  if (plain === null) return null
  const digits = plain.replace(/^-/, '').replace('.', '').replace(/^0+/, '')
  if (digits.length > 15) return null
  return Number(plain)
}

function cell<T>(column: ExportColumn<T>, row: T): CellValue {
  const value = column.value(row)
  if (column.decimal && typeof value === 'string') return plainDecimal(value) ?? value
  return value
}

function csvField(value: CellValue): string {
  const text = value === null || value === undefined ? '' : String(value)
  return /[",\r\n]/.test(text) || /^\s|\s$/.test(text) ? `"${text.replace(/"/g, '""')}"` : text
}

// UTF-8 with a byte-order mark so that spreadsheet programs read Chinese.
export function toCsv<T>(columns: ExportColumn<T>[], rows: T[]): string {
  const lines = [columns.map((c) => csvField(c.title)).join(',')]
  for (const row of rows) lines.push(columns.map((c) => csvField(cell(c, row))).join(','))
  return `\uFEFF${lines.join('\r\n')}\r\n`
}

export interface SheetCell {
  value: string | number
  type: StringConstructor | NumberConstructor
  fontWeight?: 'bold'
}

export function toSheet<T>(columns: ExportColumn<T>[], rows: T[]): (SheetCell | null)[][] {
  const header: SheetCell[] = columns.map((c) => ({ value: c.title, type: String, fontWeight: 'bold' }))
  const body = rows.map((row) =>
    columns.map((column): SheetCell | null => {
      const value = cell(column, row)
      if (value === null || value === undefined || value === '') return null
      if (typeof value === 'number') return { value, type: Number }
      const number = column.decimal ? exactNumber(value) : null
      return number === null ? { value, type: String } : { value: number, type: Number }
    }),
  )
  return [header, ...body]
}

export function save(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  document.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 10_000)
}

export type ExportFormat = 'xlsx' | 'csv'

export async function exportRows<T>(format: ExportFormat, name: string, columns: ExportColumn<T>[], rows: T[]): Promise<void> {
  const stamp = new Date().toISOString().slice(0, 10)
  const fileName = `${name}-${stamp}.${format}`
  if (format === 'csv') {
    save(new Blob([toCsv(columns, rows)], { type: 'text/csv;charset=utf-8' }), fileName)
    return
  }
  // The workbook writer is loaded only by those who export.
  const { default: writeXlsxFile } = await import('write-excel-file/browser')
  const blob = await writeXlsxFile(toSheet(columns, rows) as never, { sheet: name }).toBlob()
  save(blob, fileName)
}
