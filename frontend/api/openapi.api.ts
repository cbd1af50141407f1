import { expect, test } from '@playwright/test'
import { Validator } from '@seriousme/openapi-schema-validator'
import Ajv2020, { type ValidateFunction } from 'ajv/dist/2020.js'
import addFormats from 'ajv-formats'
import { adminPassword, baseURL } from '../e2e/support'

// The server's description of its own API, read from the real server binary:
// it is a valid OpenAPI 3.1 document, every route the server registered is
// described, and real requests of every area send what their descriptions
// ask for and get back what they promise, failures included.

interface Operation {
  requestBody?: { content: Record<string, unknown> }
  responses: Record<string, { $ref?: string }>
  'x-undescribed'?: boolean
}

interface ApiDocument {
  openapi: string
  paths: Record<string, Record<string, Operation>>
  [key: string]: unknown
}

interface Answer {
  status: number
  body: { code: number; message: string; data: any }
}

interface Call {
  params?: Record<string, number>
  query?: Record<string, string | number>
  body?: unknown
  form?: FormData
  token?: string | null
  organization?: number
  headers?: Record<string, string>
  // The body breaks the described rules, and the server must refuse it too.
  breaksRules?: boolean
}

const pointer = (segment: string) => segment.replaceAll('~', '~0').replaceAll('/', '~1')

// Sends requests to routes named by their templates and holds what is sent
// and what comes back against the route's description.
class DescribedApi {
  token = ''
  organization = 0
  private readonly ajv = new Ajv2020({ strict: false, allErrors: true })

  constructor(readonly document: ApiDocument) {
    addFormats(this.ajv)
    this.ajv.addFormat('int64', true)
    this.ajv.addSchema(document, 'api')
  }

  async call(method: string, template: string, call: Call = {}): Promise<Answer> {
    const operation = this.document.paths[template]?.[method.toLowerCase()]
    expect(operation, `${method} ${template} is described`).toBeTruthy()
    const where = `api#/paths/${pointer(template)}/${method.toLowerCase()}`
    if (call.body !== undefined) {
      const schema = `${where}/requestBody/content/application~1json/schema`
      const what = `${method} ${template} request body`
      if (call.breaksRules) {
        expect(this.validator(schema, what)(call.body), `${what} ${JSON.stringify(call.body)} breaks its description`).toBe(false)
      } else {
        this.check(schema, call.body, what)
      }
    }

    const path = template.replace(/\{(\w+)\}/g, (_, name: string) => String(call.params?.[name]))
    const url = new URL(path, baseURL())
    for (const [key, value] of Object.entries(call.query ?? {})) url.searchParams.set(key, String(value))
    const headers: Record<string, string> = { ...call.headers }
    const token = call.token === undefined ? this.token : call.token
    if (token) headers.Authorization = `Bearer ${token}`
    const organization = call.organization ?? this.organization
    if (organization) headers['X-Organization-ID'] = String(organization)
    let payload: string | FormData | undefined = call.form
    if (call.body !== undefined) {
      headers['Content-Type'] = 'application/json'
      payload = JSON.stringify(call.body)
    }
    const response = await fetch(url, { method, headers, body: payload })
    const answer: Answer = { status: response.status, body: await response.json() }
    if (call.breaksRules) expect(answer.status, `${method} ${template} refuses what breaks its rules`).toBe(400)

    const described = operation!.responses[String(answer.status)]
    expect(described, `${method} ${template} describes its ${answer.status} answer ${JSON.stringify(answer.body)}`).toBeTruthy()
    const responseSchema = described!.$ref ? `api${described!.$ref}` : `${where}/responses/${answer.status}`
    this.check(`${responseSchema}/content/application~1json/schema`, answer.body, `${method} ${template} ${answer.status} answer`)
    return answer
  }

  // A call that must succeed with `status`; its data.
  async data(status: number, method: string, template: string, call: Call = {}): Promise<any> {
    const answer = await this.call(method, template, call)
    expect(answer.status, `${method} ${template}: ${answer.body.message}`).toBe(status)
    return answer.body.data
  }

  private validator(schema: string, what: string): ValidateFunction {
    const validate = this.ajv.getSchema(schema)
    expect(validate, `${what} has a schema at ${schema}`).toBeTruthy()
    return validate!
  }

  private check(schema: string, value: unknown, what: string): void {
    const validate = this.validator(schema, what)
    expect(validate(value), `${what} against its description: ${this.ajv.errorsText(validate.errors)}\n${JSON.stringify(value)}`).toBe(true)
  }
}

let document: ApiDocument

test.beforeAll(async () => {
  const response = await fetch(`${baseURL()}/api/openapi.json`)
  expect(response.status).toBe(200)
  expect(response.headers.get('content-type')).toContain('application/json')
  document = (await response.json()) as ApiDocument
})

test('the document is valid OpenAPI 3.1', async () => {
  const result = await new Validator().validate(document)
  expect(result.errors ?? [], JSON.stringify(result.errors, null, 1)).toEqual([])
  expect(result.valid).toBe(true)
  expect(document.openapi).toMatch(/^3\.1\./)
})

test('every route the server registered is described', () => {
  const undescribed: string[] = []
  for (const [path, item] of Object.entries(document.paths)) {
    for (const [method, operation] of Object.entries(item)) {
      if (operation['x-undescribed']) undescribed.push(`${method.toUpperCase()} ${path}`)
    }
  }
  expect(undescribed).toEqual([])
  // The routes every area starts from, and those registered beside the
  // route table.
  for (const path of ['/api/health', '/api/ready', '/api/openapi.json', '/api/docs', '/api/auth/login', '/api/materials/{id}', '/api/warehouses/{id}/locations/{locationId}']) {
    expect(Object.keys(document.paths)).toContain(path)
  }
})

test('real requests of every area match their descriptions', async () => {
  const api = new DescribedApi(document)
  const marker = `OA${Date.now() % 100000}`

  await test.step('server and auth', async () => {
    await api.data(200, 'GET', '/api/health')
    await api.data(200, 'GET', '/api/ready')
    const refused = await api.call('POST', '/api/auth/login', { token: null, body: { username: 'admin', password: 'wrong password' } })
    expect(refused.status).toBe(401)
    const missing = await api.call('GET', '/api/auth/me', { token: null })
    expect(missing.status).toBe(401)
    const login = await api.data(200, 'POST', '/api/auth/login', { token: null, body: { username: 'admin', password: adminPassword() } })
    api.token = login.token
    await api.data(200, 'GET', '/api/auth/me')
    await api.call('POST', '/api/auth/login', { token: null, body: { username: 'admin' }, breaksRules: true })
  })

  let role = 0
  await test.step('administration', async () => {
    const organization = await api.data(201, 'POST', '/api/organizations', { body: { code: marker, name: `${marker} 公司` } })
    api.organization = organization.id
    await api.data(200, 'GET', '/api/organizations')
    await api.data(200, 'PUT', '/api/organizations/{id}', { params: { id: organization.id }, body: { code: marker, name: `${marker} 公司`, status: 'active' } })
    const roles = await api.data(200, 'GET', '/api/roles')
    role = roles.find((r: { code: string }) => r.code === 'warehouse_admin').id
    await api.data(200, 'GET', '/api/permissions')
    await api.data(201, 'POST', '/api/users', {
      body: { username: `${marker}_member`, password: 'member-pass-1', role_ids: [role], organization_ids: [organization.id], default_organization_id: organization.id },
    })
    await api.data(200, 'GET', '/api/users', { query: { search: marker } })
    await api.data(200, 'GET', '/api/auth/organizations')
    await api.data(200, 'POST', '/api/auth/organization-context', { body: { organization_id: organization.id } })
    await api.data(200, 'POST', '/api/auth/websocket-ticket')
    const noOrganization = await api.call('POST', '/api/auth/websocket-ticket', { organization: 0 })
    expect(noOrganization.status).toBe(400)
  })

  const ids = { warehouse: 0, category: 0, subcategory: 0, unit: 0, material: 0, inbound: 0, outbound: 0 }
  await test.step('master data', async () => {
    ids.warehouse = (await api.data(201, 'POST', '/api/warehouses', { body: { code: `${marker}W`, name: '主仓库' } })).id
    await api.data(201, 'POST', '/api/warehouses/{id}/locations', { params: { id: ids.warehouse }, body: { code: `${marker}L`, name: '默认库位' } })
    await api.data(200, 'GET', '/api/warehouses')
    ids.category = (await api.data(201, 'POST', '/api/material-categories', { body: { code: `${marker}C`, name: '五金' } })).id
    ids.subcategory = (await api.data(201, 'POST', '/api/material-categories', { body: { code: `${marker}S`, name: '螺栓', parent_id: ids.category } })).id
    await api.data(200, 'GET', '/api/material-categories')
    ids.unit = (await api.data(201, 'POST', '/api/units', { body: { code: `${marker}U`, name: '个' } })).id
    await api.data(200, 'GET', '/api/units')
    await api.data(201, 'POST', '/api/code-rules', { body: { category_id: ids.subcategory, prefix: marker, sequence_length: 4 } })
    await api.data(200, 'GET', '/api/code-rules')
    await api.data(200, 'GET', '/api/code-rules/next', { query: { category_id: ids.subcategory } })
    await api.data(201, 'POST', '/api/partners', { body: { partner_code: `${marker}P`, legal_name: `${marker} 有限公司`, is_supplier: true, supplier_categories: ['material'] } })
    await api.data(200, 'GET', '/api/partners', { query: { role: 'supplier' } })
    const wrongRole = await api.call('GET', '/api/partners', { query: { role: 'vendor' } })
    expect(wrongRole.status).toBe(400)
  })

  await test.step('materials and upload', async () => {
    const form = new FormData()
    form.append('image', new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])], { type: 'image/png' }), 'bolt.png')
    const image = await api.data(200, 'POST', '/api/upload', { form })
    const material = await api.data(201, 'POST', '/api/materials', {
      body: { material_code: `${marker}0001`, name: '六角螺栓', spec: 'M8×30', category_id: ids.subcategory, base_unit_id: ids.unit, material_image: image.url },
    })
    ids.material = material.id
    await api.data(200, 'GET', '/api/materials', { query: { search: marker, status: 'all', category_id: ids.category } })
    await api.data(200, 'GET', '/api/materials/{id}', { params: { id: ids.material } })
    await api.data(200, 'PUT', '/api/materials/{id}', { params: { id: ids.material }, body: { name: '六角螺栓 M8', category_id: ids.subcategory } })
    const unknown = await api.call('GET', '/api/materials/{id}', { params: { id: 999999999 } })
    expect(unknown.status).toBe(404)
    await api.call('POST', '/api/materials', { body: { name: 'no code', category_id: ids.subcategory }, breaksRules: true })
    await api.call('POST', '/api/materials', { body: { material_code: `${marker}X`, name: 'no category', category_id: 0 }, breaksRules: true })
    const sheet = [{ material_code: `${marker}I01`, name: '垫圈', category_code: 'NOSUCH' }]
    const refused = await api.call('POST', '/api/materials/import', { body: { rows: sheet } })
    expect(refused.status).toBe(400)
    expect(refused.body.data.errors.length).toBeGreaterThan(0)
    const checked = await api.data(200, 'POST', '/api/materials/import', { body: { rows: [{ ...sheet[0], category_code: `${marker}S` }], dry_run: true } })
    expect(checked.dry_run).toBe(true)
    const imported = await api.data(201, 'POST', '/api/materials/import', {
      body: { rows: [{ ...sheet[0], category_code: `${marker}S` }] },
      headers: { 'Idempotency-Key': `${marker}-sheet` },
    })
    expect(imported.created).toBe(1)
    const oversized = Array.from({ length: 10001 }, (_, i) => ({ material_code: `${marker}R${i}`, name: '垫圈', category_code: `${marker}S` }))
    await api.call('POST', '/api/materials/import', { body: { rows: oversized, dry_run: true }, breaksRules: true })
    await api.data(200, 'GET', '/api/logs', { query: { material_id: ids.material } })
    await api.data(200, 'GET', '/api/logs/materials/{materialId}', { params: { materialId: ids.material } })
  })

  await test.step('inbound and outbound', async () => {
    const receipt = { handler: '张三', supplier: `${marker} 有限公司`, remark: '开账', items: [{ material_id: ids.material, quantity: 40, warning_stock: '5.5' }] }
    const key = { 'Idempotency-Key': `${marker}-receipt` }
    const order = await api.data(201, 'POST', '/api/inbound', { body: receipt, headers: key })
    ids.inbound = order.id
    const replayed = await api.data(201, 'POST', '/api/inbound', { body: receipt, headers: key })
    expect(replayed.id).toBe(order.id)
    const reused = await api.call('POST', '/api/inbound', { body: { ...receipt, remark: 'other' }, headers: key })
    expect(reused.status).toBe(422)
    await api.data(200, 'GET', '/api/inbound', { query: { search: marker } })
    await api.data(200, 'GET', '/api/inbound/{id}', { params: { id: ids.inbound } })
    await api.data(200, 'PUT', '/api/inbound/{id}', { params: { id: ids.inbound }, body: { ...receipt, items: [{ material_id: ids.material, quantity: 50 }] } })
    await api.data(200, 'GET', '/api/inbound/materials/{materialId}', { params: { materialId: ids.material } })
    const opening = { rows: [{ material_code: `${marker}0001`, quantity: 5 }] }
    const previewed = await api.data(200, 'POST', '/api/inbound/opening', { body: { ...opening, dry_run: true } })
    expect(previewed.errors).toEqual([])
    const booked = await api.data(201, 'POST', '/api/inbound/opening', { body: opening, headers: { 'Idempotency-Key': `${marker}-opening` } })
    expect(booked.orders.length).toBe(1)
    const issue = await api.data(201, 'POST', '/api/outbound', { body: { receiver: '李四', items: [{ material_id: ids.material, quantity: 3 }] } })
    ids.outbound = issue.id
    await api.data(200, 'GET', '/api/outbound', {})
    await api.data(200, 'GET', '/api/outbound/{id}', { params: { id: ids.outbound } })
    await api.data(200, 'GET', '/api/outbound/materials/{materialId}', { params: { materialId: ids.material } })
    const short = await api.call('POST', '/api/outbound', { body: { receiver: '李四', items: [{ material_id: ids.material, quantity: 1000 }] } })
    expect(short.status).toBe(400)
    await api.call('POST', '/api/outbound', { body: { receiver: '李四', items: [] }, breaksRules: true })
    await api.call('POST', '/api/outbound', { body: { receiver: '李四', items: [{ material_id: ids.material, quantity: 2147483648 }] }, breaksRules: true })
    const lines = Array.from({ length: 501 }, () => ({ material_id: ids.material, quantity: 1 }))
    await api.call('POST', '/api/outbound', { body: { receiver: '李四', items: lines }, breaksRules: true })
  })

  await test.step('stock and dashboard', async () => {
    await api.data(200, 'GET', '/api/stock', { query: { search: marker } })
    await api.data(200, 'GET', '/api/stock/{materialId}', { params: { materialId: ids.material } })
    await api.data(200, 'GET', '/api/stock/{materialId}/details', { params: { materialId: ids.material } })
    await api.data(200, 'PUT', '/api/stock/{materialId}/warning', { params: { materialId: ids.material }, body: { warning_stock: 100, enabled: true } })
    await api.data(200, 'GET', '/api/stock/warning')
    await api.data(200, 'GET', '/api/stock/logs', { query: { limit: 5 } })
    await api.data(200, 'GET', '/api/stock/logs/{materialId}', { params: { materialId: ids.material } })
    await api.data(200, 'GET', '/api/dashboard', { query: { utc_offset: 480 } })
    const offset = await api.call('GET', '/api/dashboard', { query: { utc_offset: 9999 } })
    expect(offset.status).toBe(400)
  })

  await test.step('applications', async () => {
    const request = await api.data(201, 'POST', '/api/applications', { body: { purpose: '维修', items: [{ material_id: ids.material, quantity: 2 }] } })
    await api.data(200, 'GET', '/api/applications/my', { query: { status: 'pending' } })
    await api.data(200, 'GET', '/api/applications')
    await api.data(200, 'POST', '/api/applications/{id}/approve', { params: { id: request.id }, body: { auto_outbound: true } })
    const again = await api.call('POST', '/api/applications/{id}/reject', { params: { id: request.id }, body: { reason: '已处理' } })
    expect(again.status).toBe(400)
  })

  await test.step('removals and sign-out', async () => {
    await api.data(200, 'DELETE', '/api/outbound/{id}', { params: { id: ids.outbound } })
    const inUse = await api.call('POST', '/api/materials/{id}/obsolete', { params: { id: ids.material } })
    expect(inUse.status).toBe(409)
    await api.data(200, 'POST', '/api/auth/logout')
    const signedOut = await api.call('GET', '/api/auth/me')
    expect(signedOut.status).toBe(401)
  })
})
