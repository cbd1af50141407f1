import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import ScanButton from '@/components/ScanButton.vue'
import { settle } from './testServer'

// The camera is the browser's; here it is stood in for, the decoder with it.
const camera = vi.hoisted(() => ({ start: (): Promise<{ stop(): void }> => Promise.reject(new Error('no camera')) }))
vi.mock('@zxing/browser', () => ({
  BrowserMultiFormatReader: class {
    decodeFromConstraints() {
      return camera.start()
    }
  },
}))

let mounted: VueWrapper | null = null
beforeEach(() => {
  // A phone: the button shows.
  vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }))
})
afterEach(() => {
  mounted?.unmount()
  mounted = null
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
})

async function openCamera(): Promise<void> {
  // Real transitions: the dialog reports its closing when it has left.
  mounted = mount(ScanButton, { attachTo: document.body, global: { stubs: { transition: false } } })
  await mounted.get('button[aria-label="扫码"]').trigger('click')
  await settle()
}

describe('the camera scan button', () => {
  it.each([
    ['a browser without cameras (no HTTPS)', undefined, '此浏览器不能使用摄像头（需要 HTTPS 连接），请用扫码枪或手动输入编码。'],
    ['a refused permission', new DOMException('denied', 'NotAllowedError'), '没有使用摄像头的权限，请在浏览器设置中允许，或用扫码枪、手动输入编码。'],
    ['a camera that fails to start', new DOMException('busy', 'NotReadableError'), '无法打开摄像头，请用扫码枪或手动输入编码。'],
  ])('on %s says so and lets typing go on', async (_what, failure, message) => {
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: failure ? { getUserMedia: () => undefined } : undefined })
    camera.start = () => Promise.reject(failure)
    await openCamera()
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(message)
  })

  it('stops a camera that finishes starting after the dialog closed', async () => {
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia: () => undefined } })
    const stop = vi.fn()
    let started!: (controls: { stop(): void }) => void
    camera.start = () => new Promise((done) => (started = done))
    await openCamera()
    document.querySelector<HTMLButtonElement>('.el-dialog__headerbtn')!.click()
    await settle()
    expect(stop).not.toHaveBeenCalled()
    started({ stop })
    await settle()
    expect(stop).toHaveBeenCalledOnce()
  })
})
