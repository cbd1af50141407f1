import { computed, onMounted, reactive, ref, watch, type Ref } from 'vue'
import { useRoute, useRouter, type LocationQuery } from 'vue-router'
import type { Page, SortQuery } from '@/api/types'
import { useLoader } from './useLoader'

export const PAGE_SIZES = [20, 50, 100]
// The server's largest page; exports walk all pages at this size.
const EXPORT_PAGE = 100

export type Filters = Record<string, string>

// Element Plus names the directions so; null is no sort of the user's.
export type TableOrder = 'ascending' | 'descending' | null

// What a list page needs of an Element Plus table to show a sort it did not
// click itself (a link, Back).
export interface SortableTable {
  sort(prop: string, order: string): void
  clearSort(): void
}

export interface ListPageOptions<T, F extends Filters> {
  // Every filter with its default; a value equal to its default stays out of
  // the URL.
  filters: F
  // The fields the server sorts this list by, as the table columns' props;
  // another field in the URL is ignored.
  sortable?: readonly string[]
  table?: Ref<SortableTable | undefined>
  fetch: (filters: Readonly<F>, limit: number, offset: number, sort: SortQuery) => Promise<Page<T>>
}

function text(value: LocationQuery[string] | undefined): string | undefined {
  const first = Array.isArray(value) ? value[0] : value
  return typeof first === 'string' ? first : undefined
}

function positive(value: string | undefined): number | undefined {
  const n = Number(value)
  return Number.isInteger(n) && n > 0 ? n : undefined
}

// A list screen whose filters, sort, page and page size live in the URL, so
// that a refresh, Back or a shared link brings the user back to the same
// rows. Every change of them is a new history entry; the URL is read back and
// loaded. The server sorts, so a sorted list is sorted across all its pages.
export function useListPage<T, F extends Filters>(options: ListPageOptions<T, F>) {
  const route = useRoute()
  const router = useRouter()
  const path = route.path
  const filters = reactive({ ...options.filters }) as F
  const page = ref(1)
  const size = ref(PAGE_SIZES[0])
  const total = ref(0)
  const sort = ref<SortQuery>({})

  const loader = useLoader<T[]>(async () => {
    const answer = await options.fetch({ ...filters }, size.value, (page.value - 1) * size.value, { ...sort.value })
    total.value = answer.total
    return answer.items ?? []
  }, [])

  // For the table's `default-sort`, which it reads once.
  const tableSort = computed(() => {
    const { sort: prop, order } = sort.value
    return prop ? { prop, order: order === 'desc' ? ('descending' as const) : ('ascending' as const) } : undefined
  })

  function showSortInTable(): void {
    const table = options.table?.value
    if (!table) return
    if (tableSort.value) table.sort(tableSort.value.prop, tableSort.value.order)
    else table.clearSort()
  }

  function read(query: LocationQuery): void {
    for (const key of Object.keys(options.filters) as (keyof F & string)[]) {
      ;(filters as Filters)[key] = text(query[key]) ?? options.filters[key]
    }
    page.value = positive(text(query.page)) ?? 1
    const wanted = positive(text(query.size))
    size.value = wanted && PAGE_SIZES.includes(wanted) ? wanted : PAGE_SIZES[0]
    const field = text(query.sort) ?? ''
    sort.value = options.sortable?.includes(field) ? { sort: field, ...(text(query.order) === 'desc' ? { order: 'desc' } : {}) } : {}
  }

  function query(): Record<string, string> {
    const next: Record<string, string> = {}
    for (const key of Object.keys(options.filters)) {
      // A cleared select leaves undefined: no filter, which may differ from the default.
      const value = ((filters as Filters)[key] ??= '')
      if (value !== options.filters[key]) next[key] = value
    }
    if (sort.value.sort) next.sort = sort.value.sort
    if (sort.value.order) next.order = sort.value.order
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

  // The table's `sort-change`: a new order starts on the first page. The
  // table reports the sort it was told to show, too; that changes nothing.
  function sortBy({ prop, order }: { prop: string | null; order: TableOrder }): Promise<void> {
    const next: SortQuery = prop && order && options.sortable?.includes(prop) ? { sort: prop, ...(order === 'descending' ? { order: 'desc' } : {}) } : {}
    if (JSON.stringify(next) === JSON.stringify(sort.value)) return Promise.resolve()
    sort.value = next
    return apply()
  }

  // Every row the filters select, page by page; for exports.
  async function fetchAll(progress?: (done: number, total: number) => void): Promise<T[]> {
    const rows: T[] = []
    const snapshot = { ...filters }
    const order = { ...sort.value }
    for (;;) {
      const answer = await options.fetch(snapshot, EXPORT_PAGE, rows.length, order)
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
      showSortInTable()
      void loader.load()
    },
  )
  read(route.query)
  onMounted(loader.load)

  return { ...loader, filters, page, size, total, sort, tableSort, apply, goTo, resize, sortBy, fetchAll }
}

export type ListPage<T = unknown> = ReturnType<typeof useListPage<T, Filters>>
