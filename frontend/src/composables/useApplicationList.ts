import type { Ref } from 'vue'
import type { ApplicationStatus, MaterialApplication, Page, SortQuery } from '@/api/types'
import { useListPage, type SortableTable } from './useListPage'

type Fetch = (status: ApplicationStatus | '', limit: number, offset: number, sort: SortQuery) => Promise<Page<MaterialApplication>>

// A list of requests in ApplicationTable (`table`): filtered by status
// (`status` is the default), sorted by number or time filed.
export function useApplicationList(status: ApplicationStatus | '', fetch: Fetch, table: Ref<SortableTable | undefined>) {
  return useListPage({
    filters: { status: status as string },
    sortable: ['number', 'created_at'],
    table,
    fetch: (f, limit, offset, sort) => fetch(f.status as ApplicationStatus | '', limit, offset, sort),
  })
}
