import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { authApi } from '@/api/auth'
import type { OrganizationSummary } from '@/api/types'
import { readJson, writeJson } from '@/utils/storage'

// The chosen organization is remembered per user, so that two accounts used
// in one browser do not inherit each other's choice.
function currentKey(userId: number): string {
  return `wms.organization.${userId}`
}

export const useOrganizationStore = defineStore('organization', () => {
  const userId = ref<number | null>(null)
  const organizations = ref<OrganizationSummary[]>([])
  const defaultId = ref<number | null>(null)
  const currentId = ref<number | null>(null)
  const loaded = ref(false)

  const current = computed(() => organizations.value.find((o) => o.id === currentId.value) ?? null)

  function restore(forUser: number) {
    if (userId.value === forUser) return
    userId.value = forUser
    organizations.value = []
    loaded.value = false
    currentId.value = readJson<number>(currentKey(forUser))
  }

  async function load(): Promise<void> {
    const access = await authApi.organizations()
    organizations.value = access.organizations
    defaultId.value = access.default_organization_id
    loaded.value = true
    if (currentId.value !== null && !organizations.value.some((o) => o.id === currentId.value)) forget()
  }

  // The server records the switch; from then on requests carry the new id.
  async function switchTo(id: number): Promise<void> {
    await authApi.switchOrganization(id, currentId.value)
    currentId.value = id
    if (userId.value !== null) writeJson(currentKey(userId.value), id)
  }

  function forget() {
    currentId.value = null
    if (userId.value !== null) writeJson(currentKey(userId.value), null)
  }

  function clear() {
    userId.value = null
    organizations.value = []
    defaultId.value = null
    currentId.value = null
    loaded.value = false
  }

  return { organizations, defaultId, currentId, current, loaded, restore, load, switchTo, forget, clear }
})
