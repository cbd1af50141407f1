// One road to the server: every call goes through `request`, which adds the
// session and organization headers, unwraps the envelope and turns every kind
// of failure into an ApiError whose message can be shown to the user as is.

export class ApiError extends Error {
  readonly status: number
  // What a refusal carries besides its message (a refused import's rows).
  readonly data: unknown

  constructor(status: number, message: string, data: unknown = null) {
    super(message)
    this.name = 'ApiError'
    this.status = status
    this.data = data
  }
}

// The organization middleware's refusal: the organization is inactive or no
// longer granted, so the user has to pick another one.
export const ORGANIZATION_DENIED = '当前公司不可访问'
export const NETWORK_FAILURE = '无法连接服务器，请检查网络后重试'
// The request review answers a missing administrator role with 401 too; that
// is a refusal, not a lost session.
const ADMIN_ONLY = 'admin only'

export interface SessionHooks {
  token(): string | null
  organizationId(): number | null
  // Called once per failed request; the request still rejects.
  unauthorized(error: ApiError): void
  organizationDenied(error: ApiError): void
}

// Empty in the browser (same origin); tests point it at their own server.
let baseUrl = ''

export function setBaseUrl(url: string): void {
  baseUrl = url.replace(/\/$/, '')
}

// Where the server is, for connections that are not plain requests.
export function serverOrigin(): string {
  return baseUrl || location.origin
}

let hooks: SessionHooks = {
  token: () => null,
  organizationId: () => null,
  unauthorized: () => {},
  organizationDenied: () => {},
}

export function configureSession(next: SessionHooks): void {
  hooks = next
}

export type Query = Record<string, string | number | boolean | null | undefined>

export interface RequestOptions {
  query?: Query
  body?: unknown
  form?: FormData
  // The sign-in call answers 401 for a wrong password; that is not a lost session.
  anonymous?: boolean
  signal?: AbortSignal
  headers?: Record<string, string>
  // The share of the body sent so far, from 0 to 1.
  onUploadProgress?: (sent: number) => void
}

export interface Answer<T> {
  data: T
  message: string
}

export function buildUrl(path: string, query?: Query): string {
  if (!query) return path
  const params = new URLSearchParams()
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null || value === '') continue
    params.set(key, String(value))
  }
  const text = params.toString()
  return text ? `${path}?${text}` : path
}

function fallbackMessage(status: number): string {
  if (status === 404) return '请求的资源不存在'
  if (status === 413) return '提交的内容过大'
  if (status === 503) return '服务繁忙，请稍后重试'
  if (status >= 500) return `服务器错误（HTTP ${status}）`
  return `请求失败（HTTP ${status}）`
}

async function readEnvelope(response: Response): Promise<{ code?: unknown; message?: unknown; data?: unknown } | null> {
  const text = await response.text()
  if (!text) return null
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

// fetch tells nothing of an upload's progress; XMLHttpRequest does.
function sendTracked(url: string, init: RequestInit, onUploadProgress: (sent: number) => void): Promise<Response> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest()
    xhr.open(init.method ?? 'GET', url)
    for (const [name, value] of Object.entries(init.headers as Record<string, string>)) xhr.setRequestHeader(name, value)
    xhr.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0) onUploadProgress(event.loaded / event.total)
    }
    xhr.onload = () => {
      const empty = xhr.status === 204 || xhr.status === 205 || xhr.status === 304
      resolve(new Response(empty ? null : xhr.responseText, { status: xhr.status, statusText: xhr.statusText }))
    }
    xhr.onerror = () => reject(new TypeError('network error'))
    xhr.onabort = () => reject(new DOMException('aborted', 'AbortError'))
    init.signal?.addEventListener('abort', () => xhr.abort())
    xhr.send(init.body as XMLHttpRequestBodyInit | null | undefined)
  })
}

export async function request<T>(method: string, path: string, options: RequestOptions = {}): Promise<Answer<T>> {
  const headers: Record<string, string> = { Accept: 'application/json', ...options.headers }
  const token = options.anonymous ? null : hooks.token()
  if (token) headers.Authorization = `Bearer ${token}`
  const organizationId = options.anonymous ? null : hooks.organizationId()
  if (organizationId) headers['X-Organization-ID'] = String(organizationId)

  let body: BodyInit | undefined
  if (options.form) {
    body = options.form
  } else if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json'
    body = JSON.stringify(options.body)
  }

  let response: Response
  try {
    const url = baseUrl + buildUrl(path, options.query)
    const init: RequestInit = { method, headers, body, signal: options.signal }
    response = options.onUploadProgress ? await sendTracked(url, init, options.onUploadProgress) : await fetch(url, init)
  } catch (cause) {
    if (cause instanceof DOMException && cause.name === 'AbortError') throw cause
    throw new ApiError(0, NETWORK_FAILURE)
  }

  const envelope = await readEnvelope(response)
  const message = typeof envelope?.message === 'string' && envelope.message ? envelope.message : ''
  const failed = !response.ok || (envelope !== null && typeof envelope.code === 'number' && envelope.code !== 0)
  if (failed || envelope === null) {
    const status = response.ok ? (typeof envelope?.code === 'number' ? envelope.code : 0) : response.status
    const error = new ApiError(
      status,
      message || (envelope === null && response.ok ? '服务器返回了无法识别的内容' : fallbackMessage(status)),
      envelope?.data ?? null,
    )
    if (status === 401 && !options.anonymous && message !== ADMIN_ONLY) hooks.unauthorized(error)
    if (status === 403 && message === ORGANIZATION_DENIED) hooks.organizationDenied(error)
    throw error
  }
  return { data: envelope.data as T, message }
}

export const api = {
  get: <T>(path: string, query?: Query, signal?: AbortSignal) => request<T>('GET', path, { query, signal }).then((a) => a.data),
  post: <T>(path: string, body?: unknown) => request<T>('POST', path, { body }).then((a) => a.data),
  put: <T>(path: string, body?: unknown) => request<T>('PUT', path, { body }).then((a) => a.data),
  del: <T>(path: string) => request<T>('DELETE', path).then((a) => a.data),
}

export function errorMessage(error: unknown): string {
  if (error instanceof ApiError) return error.message
  if (error instanceof Error && error.message) return error.message
  return '操作失败'
}
