// Chinese labels for the codes the server uses.

export const STATUS_LABELS: Record<string, string> = {
  active: '启用',
  inactive: '停用',
  obsolete: '作废',
  disabled: '停用',
}

export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status
}

export const APPLICATION_STATUS_LABELS: Record<string, string> = {
  pending: '待审批',
  approved: '已批准',
  rejected: '已驳回',
  cancelled: '已取消',
}

export const CHANGE_TYPE_LABELS: Record<string, string> = {
  inbound: '入库',
  outbound: '出库',
}

export const REFERENCE_TYPE_LABELS: Record<string, string> = {
  inbound: '入库单',
  outbound: '出库单',
  application: '物料申请',
}

export const PARTNER_CATEGORY_LABELS: Record<string, string> = {
  material: '物料级（生产）',
  finished_product: '成品级（经营买卖）',
  unclassified: '未分类',
}

export const OPERATION_LABELS: Record<string, string> = {
  CREATE: '新增',
  UPDATE: '修改',
}
