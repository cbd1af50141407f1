import type { Ref } from 'vue'
import type { ApplicationFilter } from '@/api/applications'
import type { ApplicationStatus, MaterialApplication, Page, SortQuery } from '@/api/types'
import { useListPage, type SortableTable } from './useListPage'

type Fetch = (filter: ApplicationFilter, limit: number, offset: number, sort: SortQuery) => Promise<Page<MaterialApplication>>

// A list of requests in ApplicationTable (`table`): filtered by status
// (`status` is the default) and number, sorted by number or time filed.
export function useApplicationList(status: ApplicationStatus | '', fetch: Fetch, table: Ref<SortableTable | undefined>) {
  return useListPage({
    filters: { status: status as string, no: '' },
    sortable: ['number', 'created_at'],
    table,
    fetch: (f, limit, offset, sort) => fetch({ status: f.status as ApplicationStatus | '', no: f.no.trim() }, limit, offset, sort),
  })
}
