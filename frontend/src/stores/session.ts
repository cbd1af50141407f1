import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { authApi } from '@/api/auth'
import type { User } from '@/api/types'
import { readJson, writeJson } from '@/utils/storage'

const SESSION_KEY = 'wms.session'

interface SavedSession {
  token: string
  user: User
}

export function hasRole(user: User | null, code: string): boolean {
  return !!user?.roles.some((role) => role.code === code && role.enabled)
}

export const useSessionStore = defineStore('session', () => {
  const saved = readJson<SavedSession>(SESSION_KEY)
  const token = ref<string | null>(saved?.token ?? null)
  const user = ref<User | null>(saved?.user ?? null)

  const signedIn = computed(() => token.value !== null)
  // Menus only; the server checks the role on every request regardless.
  const isSuperAdmin = computed(() => hasRole(user.value, 'super_admin'))

  function persist() {
    writeJson(SESSION_KEY, token.value && user.value ? { token: token.value, user: user.value } : null)
  }

  async function login(username: string, password: string): Promise<void> {
    const answer = await authApi.login(username, password)
    token.value = answer.token
    user.value = answer.user
    persist()
  }

  async function refreshUser(): Promise<void> {
    user.value = await authApi.me()
    persist()
  }

  function clear() {
    token.value = null
    user.value = null
    persist()
  }

  async function logout(): Promise<void> {
    try {
      await authApi.logout()
    } finally {
      clear()
    }
  }

  return { token, user, signedIn, isSuperAdmin, login, refreshUser, logout, clear }
})
