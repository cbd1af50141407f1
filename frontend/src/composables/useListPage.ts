import { onMounted, reactive, ref, watch } from 'vue'
import { useRoute, useRouter, type LocationQuery } from 'vue-router'
import type { Page } from '@/api/types'
import { useLoader } from './useLoader'

export const PAGE_SIZES = [20, 50, 100]
// The server's largest page; exports walk all pages at this size.
const EXPORT_PAGE = 100

export type Filters = Record<string, string>

export interface ListPageOptions<T, F extends Filters> {
  // Every filter with its default; a value equal to its default stays out of
  // the URL.
  filters: F
  fetch: (filters: Readonly<F>, limit: number, offset: number) => Promise<Page<T>>
}

function text(value: LocationQuery[string] | undefined): string | undefined {
  const first = Array.isArray(value) ? value[0] : value
  return typeof first === 'string' ? first : undefined
}

function positive(value: string | undefined): number | undefined {
  const n = Number(value)
  return Number.isInteger(n) && n > 0 ? n : undefined
}

// A list screen whose filters, page and page size live in the URL, so that a
// refresh, Back or a shared link brings the user back to the same rows. Every
// change of them is a new history entry; the URL is read back and loaded.
export function useListPage<T, F extends Filters>(options: ListPageOptions<T, F>) {
  const route = useRoute()
  const router = useRouter()
  const path = route.path
  const filters = reactive({ ...options.filters }) as F
  const page = ref(1)
  const size = ref(PAGE_SIZES[0])
  const total = ref(0)

  const loader = useLoader<T[]>(async () => {
    const answer = await options.fetch({ ...filters }, size.value, (page.value - 1) * size.value)
    total.value = answer.total
    return answer.items ?? []
  }, [])

  function read(query: LocationQuery): void {
    for (const key of Object.keys(options.filters) as (keyof F & string)[]) {
      ;(filters as Filters)[key] = text(query[key]) ?? options.filters[key]
    }
    page.value = positive(text(query.page)) ?? 1
    const wanted = positive(text(query.size))
    size.value = wanted && PAGE_SIZES.includes(wanted) ? wanted : PAGE_SIZES[0]
  }

  function query(): Record<string, string> {
    const next: Record<string, string> = {}
    for (const key of Object.keys(options.filters)) {
      // A cleared select leaves undefined: no filter, which may differ from the default.
      const value = ((filters as Filters)[key] ??= '')
      if (value !== options.filters[key]) next[key] = value
    }
    if (page.value > 1) next.page = String(page.value)
    if (size.value !== PAGE_SIZES[0]) next.size = String(size.value)
    return next
  }

  async function show(): Promise<void> {
    const next = query()
    const same = JSON.stringify(next) === JSON.stringify(Object.fromEntries(Object.entries(route.query).map(([k, v]) => [k, text(v)])))
    if (same) return loader.load()
    await router.push({ path, query: next })
  }

  // A filter changed: back to the first page.
  function apply(): Promise<void> {
    page.value = 1
    return show()
  }

  function goTo(next: number): Promise<void> {
    page.value = next
    return show()
  }

  function resize(next: number): Promise<void> {
    size.value = next
    page.value = 1
    return show()
  }

  // Every row the filters select, page by page; for exports.
  async function fetchAll(progress?: (done: number, total: number) => void): Promise<T[]> {
    const rows: T[] = []
    const snapshot = { ...filters }
    for (;;) {
      const answer = await options.fetch(snapshot, EXPORT_PAGE, rows.length)
      const items = answer.items ?? []
      rows.push(...items)
      progress?.(rows.length, answer.total)
      if (items.length === 0 || rows.length >= answer.total) return rows
    }
  }

  watch(
    () => route.query,
    (current) => {
      if (route.path !== path) return
      read(current)
      void loader.load()
    },
  )
  read(route.query)
  onMounted(loader.load)

  return { ...loader, filters, page, size, total, apply, goTo, resize, fetchAll }
}

export type ListPage<T = unknown> = ReturnType<typeof useListPage<T, Filters>>
