// Sheets brought in from a spreadsheet: reading .xlsx and .csv files into
// rows by their column titles, the checks the browser can make before the
// server is asked, and the template a user fills in.

import { save } from './exportTable'

export type SheetCell = string | number | boolean | Date | null | undefined

export interface SheetColumn {
  // The row's key in the request.
  key: string
  // The column's title in the template; the key is accepted too.
  title: string
  example: string | number
  required?: boolean
  maxLength?: number
  // What is wrong with a non-empty cell, or null.
  check?: (text: string) => string | null
  hint?: string
}

export interface SheetRow {
  // The row's number in the sheet (the titles are row 1 when they come first).
  line: number
  values: Record<string, string>
}

export interface ParsedSheet {
  rows: SheetRow[]
  // Titles that name no column: their cells are not imported.
  unknownTitles: string[]
  // Required columns the sheet lacks.
  missingTitles: string[]
}

export interface RowIssue {
  field: string
  message: string
}

export const MAX_IMPORT_ROWS = 10_000

// RFC 4180: quoted fields may hold commas, quotes ("") and line breaks. A
// byte-order mark before the first field is dropped.
export function parseCsv(text: string): string[][] {
  const rows: string[][] = []
  let row: string[] = []
  let field = ''
  let quoted = false
  let i = text.startsWith('\uFEFF') ? 1 : 0
  for (; i < text.length; i++) {
    const ch = text[i]
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') {
        field += '"'
        i++
      } else if (ch === '"') {
        quoted = false
      } else {
        field += ch
      }
    } else if (ch === '"' && field === '') {
      quoted = true
    } else if (ch === ',') {
      row.push(field)
      field = ''
    } else if (ch === '\n' || ch === '\r') {
      if (ch === '\r' && text[i + 1] === '\n') i++
      row.push(field)
      rows.push(row)
      row = []
      field = ''
    } else {
      field += ch
    }
  }
  if (field !== '' || row.length > 0) {
    row.push(field)
    rows.push(row)
  }
  return rows
}

// A cell as the text a user sees; dates as YYYY-MM-DD.
export function cellText(cell: SheetCell): string {
  if (cell === null || cell === undefined) return ''
  if (cell instanceof Date) return cell.toISOString().slice(0, 10)
  return String(cell).trim()
}

function titleKey(text: string): string {
  return text.replace(/\s+/g, '').toLowerCase()
}

// The first non-empty row holds the titles; empty rows are left out.
export function readTable(columns: SheetColumn[], table: SheetCell[][]): ParsedSheet {
  const parsed: ParsedSheet = { rows: [], unknownTitles: [], missingTitles: [] }
  const start = table.findIndex((cells) => cells.some((c) => cellText(c) !== ''))
  if (start < 0) {
    parsed.missingTitles = columns.filter((c) => c.required).map((c) => c.title)
    return parsed
  }
  const byTitle = new Map<string, SheetColumn>()
  for (const column of columns) {
    byTitle.set(titleKey(column.title), column)
    byTitle.set(titleKey(column.key), column)
  }
  const positions: (SheetColumn | undefined)[] = table[start].map((cell) => {
    const title = cellText(cell)
    const column = byTitle.get(titleKey(title))
    if (!column && title) parsed.unknownTitles.push(title)
    return column
  })
  parsed.missingTitles = columns.filter((c) => c.required && !positions.includes(c)).map((c) => c.title)
  for (let r = start + 1; r < table.length; r++) {
    const values: Record<string, string> = {}
    for (const column of columns) values[column.key] = ''
    let empty = true
    table[r].forEach((cell, i) => {
      const column = positions[i]
      const text = cellText(cell)
      if (!column || text === '') return
      values[column.key] = text
      empty = false
    })
    if (!empty) parsed.rows.push({ line: r + 1, values })
  }
  return parsed
}

// What the browser finds wrong with a row before the server is asked.
export function checkRow(columns: SheetColumn[], row: SheetRow): RowIssue[] {
  const issues: RowIssue[] = []
  for (const column of columns) {
    const text = row.values[column.key] ?? ''
    if (text === '') {
      if (column.required) issues.push({ field: column.key, message: '必填' })
      continue
    }
    if (column.maxLength && [...text].length > column.maxLength) {
      issues.push({ field: column.key, message: `长度不能超过 ${column.maxLength} 个字符` })
      continue
    }
    const problem = column.check?.(text)
    if (problem) issues.push({ field: column.key, message: problem })
  }
  return issues
}

export async function readSheetFile(file: File): Promise<SheetCell[][]> {
  const name = file.name.toLowerCase()
  if (name.endsWith('.csv')) return parseCsv(await file.text())
  if (name.endsWith('.xlsx')) {
    // The workbook reader is loaded only by those who import.
    const { readSheet } = await import('read-excel-file/browser')
    return (await readSheet(file)) as SheetCell[][]
  }
  throw new Error('请选择 .xlsx 或 .csv 文件')
}

// The titles in bold, then one example row.
export function templateSheet(columns: SheetColumn[]) {
  return [
    columns.map((c) => ({ value: c.title, type: String, fontWeight: 'bold' as const })),
    columns.map((c) => (typeof c.example === 'number' ? { value: c.example, type: Number } : { value: c.example, type: String })),
  ]
}

export async function downloadTemplate(name: string, columns: SheetColumn[]): Promise<void> {
  const { default: writeXlsxFile } = await import('write-excel-file/browser')
  const blob = await writeXlsxFile(templateSheet(columns) as never, { sheet: name }).toBlob()
  save(blob, `${name}导入模板.xlsx`)
}

export function wholeQuantity(text: string): string | null {
  if (!/^\d+$/.test(text) || Number(text) < 1 || Number(text) > 2147483647) return '数量须为 1 到 2147483647 的整数'
  return null
}

export function threshold(text: string): string | null {
  if (!/^\d{1,14}(\.\d{1,6})?$/.test(text)) return '预警值须为不小于 0 的数字，最多 6 位小数'
  return null
}
