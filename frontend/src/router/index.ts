import { createRouter, createWebHistory, type Router } from 'vue-router'
import { useOrganizationStore } from '@/stores/organization'
import { useSessionStore } from '@/stores/session'
import { routes } from './routes'

export function createAppRouter(): Router {
  const router = createRouter({ history: createWebHistory(), routes })

  router.beforeEach(async (to) => {
    const session = useSessionStore()
    if (to.meta.public) return true
    if (!session.signedIn) return { name: 'login', query: to.fullPath !== '/' ? { redirect: to.fullPath } : {} }

    const organization = useOrganizationStore()
    organization.restore(session.user!.id)
    const needsOrganization = to.matched.some((r) => r.meta.organization) && !to.meta.global
    if (needsOrganization && organization.currentId === null) {
      return { name: 'select-organization', query: to.fullPath !== '/' ? { redirect: to.fullPath } : {} }
    }
    if (to.matched.some((r) => r.meta.admin) && !session.isSuperAdmin) return { name: 'dashboard' }
    return true
  })

  router.afterEach((to) => {
    document.title = to.meta.title ? `${to.meta.title} · 仓库物料管理系统` : '仓库物料管理系统'
  })
  return router
}

// Only same-site paths are followed after sign-in.
export function safeRedirect(value: unknown): string {
  return typeof value === 'string' && value.startsWith('/') && !value.startsWith('//') ? value : '/'
}
