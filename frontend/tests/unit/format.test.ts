// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { compareDecimal, formatDecimal, formatSignedDecimal, formatTime, isNonNegativeDecimal } from '@/utils/format'

describe('formatDecimal', () => {
  it.each([
    ['12.50', 0, '12.5'],
    ['10', 0, '10'],
    ['0', 0, '0'],
    ['-0', 0, '0'],
    ['-3.25', 0, '-3.25'],
    ['007.100', 0, '7.1'],
    ['1234567.891', 0, '1,234,567.891'],
    ['12345678901234567890.000001', 0, '12,345,678,901,234,567,890.000001'],
    ['3', 2, '3.00'],
    ['3.14159', 2, '3.14159'],
    [5, 0, '5'],
    ['', 0, '—'],
    [null, 0, '—'],
    ['abc', 0, 'abc'],
  ])('%j (scale %i) -> %s', (value, scale, text) => {
    expect(formatDecimal(value, scale)).toBe(text)
  })

  it.each([
    ['5', '+5'],
    ['-3.5', '-3.5'],
    ['0', '0'],
  ])('signed %s -> %s', (value, text) => {
    expect(formatSignedDecimal(value)).toBe(text)
  })
})

describe('compareDecimal', () => {
  it.each([
    ['10', '9.999999', 1],
    ['2', '10', -1],
    ['10.0', '10', 0],
    ['-1', '0', -1],
    ['-0', '0', 0],
    ['-2', '-10', 1],
    ['0.1', '0.09', 1],
    ['99999999999999999999.5', '99999999999999999999.4', 1],
  ])('%s vs %s -> %i', (a, b, order) => {
    expect(compareDecimal(a, b)).toBe(order)
  })

  it('refuses text that is not a number', () => {
    expect(() => compareDecimal('1e3', '1')).toThrow()
  })
})

describe('isNonNegativeDecimal', () => {
  it.each([
    ['0', true],
    ['12.5', true],
    [' 3 ', true],
    ['0.000001', true],
    ['0.0000001', false],
    ['-1', false],
    ['1e3', false],
    ['', false],
    ['.5', false],
  ])('%j -> %s', (text, ok) => {
    expect(isNonNegativeDecimal(text)).toBe(ok)
  })
})

describe('formatTime', () => {
  it.each([
    ['2026-10-08T09:30:00Z', 'Asia/Shanghai', '2026-10-08 17:30:00'],
    ['2026-10-08T09:30:00Z', 'UTC', '2026-10-08 09:30:00'],
    ['2026-12-31T16:00:00.5Z', 'Asia/Shanghai', '2027-01-01 00:00:00'],
    ['0001-01-01T00:00:00Z', 'UTC', '—'],
    ['', 'UTC', '—'],
    ['not a time', 'UTC', 'not a time'],
  ])('%j in %s -> %s', (value, zone, text) => {
    expect(formatTime(value, zone)).toBe(text)
  })
})
