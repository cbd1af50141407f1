import { onBeforeUnmount, onMounted } from 'vue'
import { onBeforeRouteLeave } from 'vue-router'
import { confirmAction } from '@/ui/feedback'

// Warns before a form with unsaved changes is left, by the app's own links or
// by closing or reloading the page. `state` renders what the user can change;
// `settle` takes the current state as saved (after loading and after saving).
export function useUnsavedGuard(state: () => unknown) {
  let baseline = JSON.stringify(state())
  const dirty = () => JSON.stringify(state()) !== baseline

  function settle() {
    baseline = JSON.stringify(state())
  }

  onBeforeRouteLeave(async () => {
    if (!dirty()) return true
    return confirmAction('表单有未保存的修改，确定离开吗？', '未保存的修改', '离开')
  })

  const beforeUnload = (event: BeforeUnloadEvent) => {
    if (!dirty()) return
    event.preventDefault()
    event.returnValue = ''
  }
  onMounted(() => window.addEventListener('beforeunload', beforeUnload))
  onBeforeUnmount(() => window.removeEventListener('beforeunload', beforeUnload))

  return { dirty, settle }
}
