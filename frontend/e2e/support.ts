import { spawnSync } from 'node:child_process'
import { expect, type Browser, type BrowserContext, type Locator, type Page, type TestInfo } from '@playwright/test'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs'

export const baseURL = () => process.env.E2E_BASE_URL!
export const adminPassword = () => process.env.E2E_ADMIN_PASSWORD!
export const userPassword = () => process.env.E2E_USER_PASSWORD!

// Direct API calls for setting up what a test is not about.
export async function apiCall<T>(method: string, path: string, token: string | null, body?: unknown, organizationId?: number): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  if (token) headers.Authorization = `Bearer ${token}`
  if (organizationId) headers['X-Organization-ID'] = String(organizationId)
  const response = await fetch(baseURL() + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
  const envelope = (await response.json()) as { code: number; message: string; data: T }
  if (envelope.code !== 0) throw new Error(`${method} ${path}: ${response.status} ${envelope.message}`)
  return envelope.data
}

export async function apiLogin(username: string, password: string): Promise<string> {
  return (await apiCall<{ token: string }>('POST', '/api/auth/login', null, { username, password })).token
}

// Screens of the main pages, kept with the test results for review (per
// project: desktop and phone). Every one of them fits the screen's width.
export async function screen(page: Page, testInfo: TestInfo, name: string): Promise<void> {
  const dir = join(testInfo.project.outputDir, 'screens', testInfo.project.name)
  mkdirSync(dir, { recursive: true })
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth)
  expect(overflow, `${name} scrolls sideways`).toBeLessThanOrEqual(0)
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true })
}

export const isPhone = (page: Page) => (page.viewportSize()?.width ?? 1440) <= 768

export async function signIn(page: Page, username: string, password: string): Promise<void> {
  await page.goto(`${baseURL()}/login`)
  await page.getByLabel('用户名').fill(username)
  await page.getByLabel('密码').fill(password)
  await page.getByRole('button', { name: '登录' }).click()
}

// Signs in and enters the named organization through the picker.
export async function enter(page: Page, username: string, password: string, organization: string): Promise<void> {
  await signIn(page, username, password)
  await expect(page.getByRole('heading', { name: '选择公司' })).toBeVisible()
  await page.locator('label').filter({ hasText: organization }).click()
  await expect(page.getByRole('radio', { name: new RegExp(organization) })).toBeChecked()
  await page.getByRole('button', { name: '进入' }).click()
  await expect(page.locator('#main')).toBeVisible()
}

export type SignedInState = Awaited<ReturnType<BrowserContext['storageState']>>

// Signs in and enters the organization once; tests that are not about
// signing in start their pages from this state (test.use storageState).
export async function signedInState(browser: Browser, username: string, password: string, organization: string): Promise<SignedInState> {
  const context = await browser.newContext({ storageState: undefined })
  await enter(await context.newPage(), username, password, organization)
  const state = await context.storageState()
  await context.close()
  return state
}

// Opens the application in a page that starts from a signed-in state.
export async function home(page: Page): Promise<void> {
  await page.goto(baseURL())
  await expect(page.locator('#main')).toBeVisible()
}

export async function newPage(browser: Browser): Promise<Page> {
  const context = await browser.newContext()
  return context.newPage()
}

export function unique(prefix: string): string {
  return `${prefix}${Date.now().toString(36).slice(-5)}${Math.floor(Math.random() * 100)}`
}

// Reads the test database directly, for facts the API does not show.
export function querySql(sql: string): string {
  const result = spawnSync(
    'mariadb',
    ['--no-defaults', '-h127.0.0.1', `-P${process.env.WMS_TEST_DB_PORT}`, '-uroot', '-N', '-B', process.env.E2E_DATABASE!, '-e', sql],
    { encoding: 'utf8' },
  )
  if (result.status !== 0) throw new Error(result.stderr)
  return result.stdout.trim()
}

export interface Company {
  id: number
  code: string
  name: string
}

export async function createCompany(adminToken: string, name: string): Promise<Company> {
  const code = unique('C')
  const created = await apiCall<{ id: number }>('POST', '/api/organizations', adminToken, { code, name })
  return { id: created.id, code, name }
}

export async function createMember(adminToken: string, username: string, password: string, organizationIds: number[]): Promise<number> {
  const roles = await apiCall<{ id: number; code: string }[]>('GET', '/api/roles', adminToken)
  const role = roles.find((r) => r.code === 'warehouse_admin')!
  const user = await apiCall<{ id: number }>('POST', '/api/users', adminToken, {
    username,
    password,
    role_ids: [role.id],
    organization_ids: organizationIds,
    default_organization_id: organizationIds[0],
  })
  return user.id
}

// Picks an option of an Element Plus select found by its form label.
export async function choose(page: Page, scope: Locator, label: string, option: string | RegExp): Promise<void> {
  const name = new RegExp(`^(\\* )?${label}$`)
  const select = scope.getByRole('combobox', { name })
  await scope.locator('.el-select').filter({ has: page.getByRole('combobox', { name }) }).click()
  await page.locator('.el-select-dropdown:visible').getByRole('option', { name: option }).first().click()
  // A multiple select stays open; leave it by its own Escape.
  if ((await select.getAttribute('aria-expanded')) === 'true') await select.press('Escape')
}

export function dialog(page: Page, title: string | RegExp): Locator {
  return page.getByRole('dialog', { name: title })
}

// On a phone the menu lives in a drawer behind the header's menu button.
export async function menu(page: Page, entry: string): Promise<void> {
  const nav = page.getByRole('navigation', { name: '主菜单' })
  if (isPhone(page)) {
    await page.getByRole('button', { name: '打开菜单' }).click()
    await expect(nav).toBeVisible()
  }
  await nav.getByRole('menuitem', { name: entry, exact: true }).click()
  if (isPhone(page)) await expect(nav).toBeHidden()
}

// A keyboard-wedge scan into the material picker of an order line: the code
// typed fast, then Enter; the exact code is taken and shown as `label`.
export async function scanMaterial(page: Page, line: number, code: string, label: string): Promise<void> {
  const group = page.getByRole('group', { name: `第 ${line} 行` })
  await group.locator('.el-select').first().click()
  await page.keyboard.type(code, { delay: 5 })
  await page.keyboard.press('Enter')
  await expect(group.locator('.el-select').first()).toHaveText(label)
}

// Opens a download started by `start` as text or bytes.
export async function download(page: Page, start: () => Promise<void>): Promise<{ name: string; bytes: Buffer }> {
  const [file] = await Promise.all([page.waitForEvent('download'), start()])
  const stream = await file.createReadStream()
  const chunks: Buffer[] = []
  for await (const chunk of stream) chunks.push(chunk as Buffer)
  return { name: file.suggestedFilename(), bytes: Buffer.concat(chunks) }
}

export interface PrintedPage {
  // In points, rounded: A4 portrait is 595 × 842, A5 landscape 595 × 420.
  width: number
  height: number
  // The page's text in reading order without white space, so that a row
  // reads as its cells one after another.
  text: string
}

// What the browser's print of the page puts on paper, with the sizes the
// page's own @page rule asks for.
export async function printed(page: Page): Promise<PrintedPage[]> {
  const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true })
  const document = await getDocument({ data: new Uint8Array(pdf), verbosity: 0 }).promise
  const pages: PrintedPage[] = []
  for (let n = 1; n <= document.numPages; n++) {
    const sheet = await document.getPage(n)
    const [, , width, height] = sheet.view
    const content = await sheet.getTextContent()
    const text = content.items.map((item) => ('str' in item ? item.str : '')).join('')
    pages.push({ width: Math.round(width), height: Math.round(height), text: compact(text) })
  }
  return pages
}

export const compact = (text: string) => text.replace(/\s+/g, '')
