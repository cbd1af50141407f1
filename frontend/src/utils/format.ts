// Exact decimals travel as strings ("12.5", "-3.25"); they are never turned
// into floating-point numbers for display or comparison.

const DECIMAL = /^([+-]?)(\d+)(?:\.(\d+))?$/

interface ParsedDecimal {
  negative: boolean
  whole: string
  fraction: string
}

function parseDecimal(value: string): ParsedDecimal | null {
  const match = DECIMAL.exec(value.trim())
  if (!match) return null
  const whole = match[2].replace(/^0+(?=\d)/, '')
  const fraction = (match[3] ?? '').replace(/0+$/, '')
  const zero = /^0*$/.test(whole) && fraction === ''
  return { negative: match[1] === '-' && !zero, whole, fraction }
}

// "12.50" -> "12.5", "1234567" -> "1,234,567", "-0" -> "0". With `scale`, the
// fraction is padded with zeros to that many places (never cut).
export function formatDecimal(value: string | number | null | undefined, scale = 0): string {
  if (value === null || value === undefined || value === '') return '—'
  const parsed = parseDecimal(String(value))
  if (!parsed) return String(value)
  const grouped = parsed.whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',')
  const fraction = parsed.fraction.padEnd(scale, '0')
  return `${parsed.negative ? '-' : ''}${grouped}${fraction ? `.${fraction}` : ''}`
}

// A signed change such as a stock movement: "+5", "-3.5", "0".
export function formatSignedDecimal(value: string | number): string {
  const text = formatDecimal(value)
  return text.startsWith('-') || text === '0' || text === '—' ? text : `+${text}`
}

// Exact comparison of two decimal texts: -1, 0 or 1. Unparsable input throws.
export function compareDecimal(a: string | number, b: string | number): number {
  const x = parseDecimal(String(a))
  const y = parseDecimal(String(b))
  if (!x || !y) throw new Error(`not a decimal: ${!x ? a : b}`)
  if (x.negative !== y.negative) return x.negative ? -1 : 1
  const sign = x.negative ? -1 : 1
  if (x.whole.length !== y.whole.length) return (x.whole.length > y.whole.length ? 1 : -1) * sign
  const width = Math.max(x.fraction.length, y.fraction.length)
  const left = x.whole + x.fraction.padEnd(width, '0')
  const right = y.whole + y.fraction.padEnd(width, '0')
  if (left === right) return 0
  return (left > right ? 1 : -1) * sign
}

// What the server stores for thresholds: not negative, at most six places.
export function isNonNegativeDecimal(text: string): boolean {
  return /^\d{1,14}(\.\d{1,6})?$/.test(text.trim())
}

const ZERO_TIME = /^0001-01-01T00:00:00/

// RFC 3339 from the server -> "2026-10-08 17:30:00" in the given zone (the
// browser's when none). The never-set time 0001-01-01T00:00:00Z shows as "—".
export function formatTime(value: string | null | undefined, timeZone?: string): string {
  if (!value || ZERO_TIME.test(value)) return '—'
  const date = new Date(value)
  if (Number.isNaN(date.getTime())) return value
  const parts = new Intl.DateTimeFormat('en-CA', {
    timeZone,
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hourCycle: 'h23',
  }).formatToParts(date)
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? ''
  return `${get('year')}-${get('month')}-${get('day')} ${get('hour')}:${get('minute')}:${get('second')}`
}
