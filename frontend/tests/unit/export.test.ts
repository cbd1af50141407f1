// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { exactNumber, plainDecimal, toCsv, toSheet, type ExportColumn } from '@/utils/exportTable'

interface Row {
  code: string
  name: string
  qty: string
}
const columns: ExportColumn<Row>[] = [
  { title: '编码', value: (r) => r.code },
  { title: '名称', value: (r) => r.name },
  { title: '库存', value: (r) => r.qty, decimal: true },
]

describe('exports', () => {
  it('writes CSV as UTF-8 with a byte-order mark, quoting what needs it', () => {
    const text = toCsv(columns, [
      { code: 'BL0001', name: '螺栓, "M8"', qty: '12.500000' },
      { code: ' A', name: '两行\n说明', qty: '-0.000000' },
    ])
    expect(text).toBe('\uFEFF编码,名称,库存\r\nBL0001,"螺栓, ""M8""",12.5\r\n" A","两行\n说明",0\r\n')
  })

  it.each([
    ['12.500000', '12.5', 12.5],
    ['0007', '7', 7],
    ['-3.250000', '-3.25', -3.25],
    // More digits than a spreadsheet number keeps: stays text.
    ['12345678901234.123456', '12345678901234.123456', null],
    ['abc', null, null],
  ])('%s -> %s / %s', (text, plain, number) => {
    expect(plainDecimal(text)).toBe(plain)
    expect(exactNumber(text)).toBe(number)
  })

  it('makes decimal cells numbers only when exact, and titles bold', () => {
    const sheet = toSheet(columns, [
      { code: '0012', name: '垫圈', qty: '1.5' },
      { code: 'X', name: '', qty: '99999999999999.999999' },
    ])
    expect(sheet[0]).toEqual(columns.map((c) => ({ value: c.title, type: String, fontWeight: 'bold' })))
    // A code of digits stays text (leading zeros kept).
    expect(sheet[1]).toEqual([{ value: '0012', type: String }, { value: '垫圈', type: String }, { value: 1.5, type: Number }])
    expect(sheet[2]).toEqual([{ value: 'X', type: String }, null, { value: '99999999999999.999999', type: String }])
  })
})
