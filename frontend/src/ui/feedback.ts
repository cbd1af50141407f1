// Element Plus services used from scripts (templates get components and their
// styles through the build's on-demand resolver; these need them by hand).
import { ElMessage, ElMessageBox, ElNotification } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'
import 'element-plus/es/components/notification/style/css'
import { errorMessage } from '@/api/http'

export function notifySuccess(message: string): void {
  ElMessage({ type: 'success', message, grouping: true })
}

export function notifyError(error: unknown): void {
  ElMessage({ type: 'error', message: errorMessage(error), grouping: true, duration: 5000 })
}

export function notifyInfo(message: string): void {
  ElMessage({ type: 'warning', message, grouping: true })
}

export function notifyLive(title: string, message: string): void {
  ElNotification({ title, message, type: 'info', position: 'bottom-right', duration: 6000 })
}

// Resolves true when confirmed; false when cancelled or closed.
export async function confirmAction(message: string, title = '请确认', confirmText = '确定'): Promise<boolean> {
  try {
    await ElMessageBox.confirm(message, title, { type: 'warning', confirmButtonText: confirmText, cancelButtonText: '取消' })
    return true
  } catch {
    return false
  }
}

// Asks for a required text (a rejection reason); null when cancelled.
export async function promptText(message: string, title: string, emptyError: string): Promise<string | null> {
  try {
    const result = await ElMessageBox.prompt(message, title, {
      confirmButtonText: '确定',
      cancelButtonText: '取消',
      inputValidator: (value: string) => (value && value.trim() ? true : emptyError),
    })
    return (result as { value: string }).value.trim()
  } catch {
    return null
  }
}
