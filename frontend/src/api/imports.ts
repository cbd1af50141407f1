import { ApiError, request } from './http'

// One finding about one row: `row` counts the rows sent, from 1.
export interface ImportIssue {
  row: number
  field: string
  message: string
}

export interface ImportVerdict {
  dry_run: boolean
  total: number
  errors: ImportIssue[]
}

export interface MaterialImportResult extends ImportVerdict {
  created: number
  materials: { row: number; id: number; material_code: string }[]
  // Rows whose code, or for rows without one everything else, matches a
  // material of the organization: not imported again.
  skipped: ImportIssue[]
}

export interface OpeningStockResult extends ImportVerdict {
  orders: { id: number; inbound_no: string; first_row: number; last_row: number; lines: number }[]
}

function isVerdict(data: unknown): boolean {
  return !!data && typeof data === 'object' && Array.isArray((data as ImportVerdict).errors)
}

// A refused sheet is answered 400 with its verdict: an answer, not a failure.
async function submit<T extends ImportVerdict>(path: string, body: unknown, headers?: Record<string, string>, onUploadProgress?: (sent: number) => void): Promise<T> {
  try {
    return (await request<T>('POST', path, { body, headers, onUploadProgress })).data
  } catch (error) {
    if (error instanceof ApiError && error.status === 400 && isVerdict(error.data)) return error.data as T
    throw error
  }
}

// One key per sheet: a repeated upload of it (a retry after a lost answer)
// is written once. A dry run neither uses nor keeps it.
function keyed(dryRun: boolean, key: string): Record<string, string> | undefined {
  return dryRun ? undefined : { 'Idempotency-Key': key }
}

export const importApi = {
  materials: (rows: Record<string, string>[], dryRun: boolean, key: string, onUploadProgress?: (sent: number) => void) =>
    submit<MaterialImportResult>('/api/materials/import', { rows, dry_run: dryRun }, keyed(dryRun, key), onUploadProgress),
  openingStock: (rows: Record<string, string>[], dryRun: boolean, key: string, onUploadProgress?: (sent: number) => void) =>
    submit<OpeningStockResult>('/api/inbound/opening', { rows, dry_run: dryRun }, keyed(dryRun, key), onUploadProgress),
}
