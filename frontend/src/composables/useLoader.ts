import { ref, shallowRef, type Ref } from 'vue'
import type { Page } from '@/api/types'

// Loading, error and data of one read, with the latest call winning when
// reads overlap (fast typing in a search box).
export function useLoader<T>(fetch: () => Promise<T>, initial: T) {
  const data = shallowRef<T>(initial) as Ref<T>
  const loading = ref(false)
  const error = ref<unknown>(null)
  let run = 0

  async function load(): Promise<void> {
    const mine = ++run
    loading.value = true
    error.value = null
    try {
      const value = await fetch()
      if (mine === run) data.value = value
    } catch (cause) {
      if (mine === run) error.value = cause
    } finally {
      if (mine === run) loading.value = false
    }
  }

  return { data, loading, error, load }
}

export function usePagedLoader<T>(fetch: (limit: number, offset: number) => Promise<Page<T>>, pageSize = 20) {
  const page = ref(1)
  const size = ref(pageSize)
  const total = ref(0)
  const loader = useLoader<T[]>(async () => {
    const answer = await fetch(size.value, (page.value - 1) * size.value)
    total.value = answer.total
    return answer.items ?? []
  }, [])

  // A new filter starts from the first page.
  function reset(): Promise<void> {
    page.value = 1
    return loader.load()
  }

  return { ...loader, page, size, total, reset }
}
