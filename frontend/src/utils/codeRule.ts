// The code a rule hands out for a running number: the prefix followed by the
// number, zero-padded to at least `length` digits (never cut).
export function formatCode(prefix: string, length: number, sequence: number): string {
  const digits = String(Math.max(0, Math.trunc(sequence)))
  return prefix.trim() + digits.padStart(Math.max(1, Math.trunc(length)), '0')
}
