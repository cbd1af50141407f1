import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { masterApi } from '@/api/master'
import type { MaterialCategory, Unit } from '@/api/types'

export interface CategoryNode extends MaterialCategory {
  children?: CategoryNode[]
}

// Two levels: top-level categories with their subcategories beneath. A
// subcategory whose parent is missing is shown at the top so it is not lost.
export function categoryTree(categories: MaterialCategory[]): CategoryNode[] {
  const top = categories.filter((c) => c.parent_id === undefined || !categories.some((p) => p.id === c.parent_id))
  return top.map((parent) => {
    const children = categories.filter((c) => c.parent_id === parent.id && c !== parent)
    return children.length ? { ...parent, children } : { ...parent }
  })
}

// Categories and units of the organization in use, shared by the screens that
// pick them. Views call `refresh` after changing them.
export const useMasterDataStore = defineStore('masterData', () => {
  const categories = ref<MaterialCategory[]>([])
  const units = ref<Unit[]>([])
  let loadedFor: number | null = null
  let pending: Promise<void> | null = null

  const tree = computed(() => categoryTree(categories.value))
  const activeUnits = computed(() => units.value.filter((u) => u.status === 'active'))

  function categoryLabel(id: number | undefined | null): string {
    if (id === undefined || id === null) return '—'
    const category = categories.value.find((c) => c.id === id)
    if (!category) return `#${id}`
    const parent = categories.value.find((c) => c.id === category.parent_id)
    return parent ? `${parent.name} / ${category.name}` : category.name
  }

  function unitLabel(id: number | undefined | null): string {
    if (id === undefined || id === null) return '—'
    return units.value.find((u) => u.id === id)?.name ?? `#${id}`
  }

  async function refresh(): Promise<void> {
    const [c, u] = await Promise.all([masterApi.categories(), masterApi.units()])
    categories.value = c
    units.value = u
  }

  function ensure(organizationId: number): Promise<void> {
    if (loadedFor === organizationId && !pending) return Promise.resolve()
    if (!pending || loadedFor !== organizationId) {
      loadedFor = organizationId
      pending = refresh().finally(() => (pending = null))
      pending.catch(() => (loadedFor = null))
    }
    return pending
  }

  return { categories, units, tree, activeUnits, categoryLabel, unitLabel, refresh, ensure }
})
