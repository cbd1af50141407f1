import { onBeforeUnmount, ref } from 'vue'

// Phones and small tablets in portrait: the menu becomes a drawer, forms stack.
export const NARROW = '(max-width: 768px)'

export function useNarrow() {
  const query = typeof window !== 'undefined' && window.matchMedia ? window.matchMedia(NARROW) : null
  const narrow = ref(query?.matches ?? false)
  const update = (event: MediaQueryListEvent) => (narrow.value = event.matches)
  query?.addEventListener('change', update)
  onBeforeUnmount(() => query?.removeEventListener('change', update))
  return narrow
}
