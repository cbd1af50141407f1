import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { mkdtempSync, mkdirSync, readFileSync, rmSync, symlinkSync, existsSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

// Starts the server binary on a free loopback port against a fresh database on
// the test MariaDB that scripts/test.sh runs, serving the built frontend/dist.
// Needs WMS_TEST_DB_PORT (set by scripts/test.sh) and a built server.

const here = dirname(fileURLToPath(import.meta.url))
const root = resolve(here, '../..')

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(0, '127.0.0.1', () => {
      const address = server.address()
      server.close(() => done(typeof address === 'object' && address ? address.port : 0))
    })
  })
}

function mariadb(port: string, args: string[], input?: string): void {
  const result = spawnSync('mariadb', ['--no-defaults', '-h127.0.0.1', `-P${port}`, '-uroot', ...args], { input, encoding: 'utf8' })
  if (result.status !== 0) throw new Error(`mariadb ${args.join(' ')} failed: ${result.stderr}`)
}

async function waitHealthy(url: string, server: ChildProcess, log: () => string): Promise<void> {
  const deadline = Date.now() + 30_000
  while (Date.now() < deadline) {
    if (server.exitCode !== null) throw new Error(`server exited with ${server.exitCode}:\n${log()}`)
    try {
      const response = await fetch(`${url}/api/health`)
      if (response.ok) return
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`server did not become healthy:\n${log()}`)
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  const dbPort = process.env.WMS_TEST_DB_PORT
  if (!dbPort) throw new Error('WMS_TEST_DB_PORT is not set: run the end-to-end tests through scripts/test.sh (make test)')
  const binary = process.env.WMS_SERVER_BINARY ?? join(root, 'build/wms-server')
  const dist = join(root, 'frontend/dist')
  if (!existsSync(binary)) throw new Error(`server binary missing: ${binary} (make build)`)
  if (!existsSync(join(dist, 'index.html'))) throw new Error('frontend/dist is not built (make build)')

  const database = `wms_e2e_${process.pid}`
  mariadb(dbPort, ['-e', `DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database} CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci`])
  mariadb(dbPort, [database], readFileSync(join(root, 'scripts/init.sql'), 'utf8'))

  const workdir = mkdtempSync(join(tmpdir(), 'wms-e2e-'))
  mkdirSync(join(workdir, 'frontend'))
  symlinkSync(dist, join(workdir, 'frontend/dist'))

  const port = await freePort()
  const adminPassword = randomBytes(12).toString('base64url')
  const userPassword = randomBytes(12).toString('base64url')
  let output = ''
  const server = spawn(binary, [], {
    cwd: workdir,
    env: {
      ...process.env,
      APP_PORT: String(port),
      DB_DSN: `root@tcp(127.0.0.1:${dbPort})/${database}?charset=utf8mb4&parseTime=true`,
      JWT_SECRET: randomBytes(32).toString('base64'),
      DEFAULT_ADMIN_PASSWORD: adminPassword,
      DEFAULT_USER_PASSWORD: userPassword,
      // Lets a test pose as another client address to meet the login throttle
      // without locking out the rest of the suite.
      TRUSTED_PROXIES: '127.0.0.1',
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  server.stdout?.on('data', () => undefined)
  server.stderr?.on('data', (chunk: Buffer) => (output += chunk.toString()))
  const url = `http://127.0.0.1:${port}`
  await waitHealthy(url, server, () => output)

  process.env.E2E_BASE_URL = url
  process.env.E2E_ADMIN_PASSWORD = adminPassword
  process.env.E2E_USER_PASSWORD = userPassword
  process.env.E2E_DATABASE = database

  return async () => {
    server.kill('SIGTERM')
    await new Promise((r) => (server.exitCode !== null ? r(null) : server.once('exit', r)))
    mariadb(dbPort, ['-e', `DROP DATABASE IF EXISTS ${database}`])
    rmSync(workdir, { recursive: true, force: true })
  }
}
