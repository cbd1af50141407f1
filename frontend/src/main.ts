import { createPinia } from 'pinia'
import { createApp } from 'vue'
import App from './App.vue'
import { configureSession } from './api/http'
import { createAppRouter } from './router'
import { useOrganizationStore } from './stores/organization'
import { useSessionStore } from './stores/session'
import { notifyInfo } from './ui/feedback'
import './styles.css'

const app = createApp(App)
const pinia = createPinia()
app.use(pinia)
const router = createAppRouter()
app.use(router)

const session = useSessionStore()
const organization = useOrganizationStore()

configureSession({
  token: () => session.token,
  organizationId: () => organization.currentId,
  unauthorized: (error) => {
    if (!session.signedIn) return
    session.clear()
    organization.clear()
    notifyInfo(error.message === 'invalid or expired token' ? '登录已过期，请重新登录' : error.message)
    const here = router.currentRoute.value
    void router.replace({ name: 'login', query: here.meta.public ? {} : { redirect: here.fullPath } })
  },
  organizationDenied: (error) => {
    if (organization.currentId === null) return
    organization.forget()
    notifyInfo(`${error.message}，请重新选择公司`)
    void router.replace({ name: 'select-organization' })
  },
})

// Roles may have changed since the session began; menus follow the server.
if (session.signedIn) session.refreshUser().catch(() => undefined)

app.mount('#app')
