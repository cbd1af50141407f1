// Tells a keyboard-wedge scan from typing: a scanner types the whole code a
// few milliseconds a key and ends it with Enter; a person is far slower.
export const WEDGE_KEY_GAP_MS = 50

export interface WedgeScanner {
  // Every keydown of the box.
  key(event: KeyboardEvent): void
  // At the box's change: whether its text came from a scan ending in Enter.
  // Answers once per Enter.
  scanned(text: string): boolean
}

export function wedgeScanner(gap = WEDGE_KEY_GAP_MS): WedgeScanner {
  let run = ''
  let last = 0
  let scan: string | null = null
  return {
    key(event) {
      if (event.isComposing || ['Shift', 'CapsLock'].includes(event.key)) return
      const now = Date.now()
      if (event.key === 'Enter') {
        scan = run.length >= 2 && now - last <= gap ? run : null
        run = ''
        return
      }
      if (event.key.length !== 1) {
        run = ''
        return
      }
      if (now - last > gap) run = ''
      run += event.key
      last = now
    },
    scanned(text) {
      const ended = scan
      scan = null
      return ended !== null && text.trim() !== '' && ended.trim() === text.trim()
    },
  }
}
