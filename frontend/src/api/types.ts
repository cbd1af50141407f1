// Records as the server writes them. Decimals arrive as strings so that
// quantities like 12.5 stay exact; ids are JSON numbers.

export type Decimal = string

// A list's order as the server takes it: a field the list sorts by and the
// direction, ascending when absent; neither for the list's own order.
export interface SortQuery {
  sort?: string
  order?: 'desc'
}

export interface Page<T> {
  items: T[]
  limit: number
  offset: number
  total: number
  has_more: boolean
}

export interface Permission {
  id: number
  code: string
  name: string
}

export interface Role {
  id: number
  code: string
  name: string
  enabled: boolean
  permissions: Permission[]
  created_at: string
  updated_at: string
}

export interface User {
  organization_ids: number[]
  default_organization_id: number | null
  id: number
  username: string
  role: string
  roles: Role[]
  description: string
  created_at: string
}

export interface Organization {
  id: number
  code: string
  name: string
  status: string
  default_timezone: string
  created_at: string
  updated_at: string
}

export interface LocationSummary {
  id: number
  name: string
  status: string
}

export interface WarehouseSummary {
  id: number
  name: string
  status: string
  location: LocationSummary | null
}

export interface OrganizationSummary extends Organization {
  warehouse: WarehouseSummary | null
}

export interface OrganizationAccess {
  organizations: OrganizationSummary[]
  default_organization_id: number | null
}

export interface OrganizationContext {
  organization_id: number
  organization: Organization
  warehouse: WarehouseSummary | null
}

export interface LoginResponse {
  token: string
  user: User
}

export interface MaterialCategory {
  id: number
  organization_id: number
  code: string
  name: string
  description: string
  parent_id?: number
  status: string
}

export interface Unit {
  id: number
  organization_id: number
  code: string
  name: string
  precision_scale: number
  status: string
}

export interface CodeRule {
  id: number
  organization_id: number
  category_id: number
  category_code: string
  category_name: string
  prefix: string
  sequence_length: number
  next_sequence: number
  status: string
}

export interface NextMaterialCode {
  available: boolean
  code: string
}

export type PartnerCategory = 'material' | 'finished_product'

export interface BusinessPartner {
  id: number
  organization_id: number
  business_partner_id: number
  partner_code: string
  legal_name: string
  unified_credit_code: string
  contact_name: string
  contact_phone: string
  address: string
  is_supplier: boolean
  is_customer: boolean
  supplier_status: string
  customer_status: string
  supplier_categories: PartnerCategory[] | null
  customer_categories: PartnerCategory[] | null
  settlement_currency: string
  payment_terms: string
}

export interface WarehouseLocation {
  id: number
  warehouse_id: number
  code: string
  name: string
  status: string
}

export interface Warehouse {
  id: number
  organization_id: number
  code: string
  name: string
  status: string
  locations: WarehouseLocation[] | null
}

export interface Material {
  id: number
  organization_id: number
  material_code: string
  name: string
  material_image?: string
  spec?: string
  manufacturer_model?: string
  category_id?: number
  base_unit_id?: number
  unit?: string
  status: string
  version: number
  created_at: string
  updated_at: string
}

export interface MaterialLog {
  id: number
  operation_type: 'CREATE' | 'UPDATE' | string
  material_id: number
  old_value?: string
  new_value?: string
  operator?: string
  description?: string
  created_at: string
  material_code?: string
  material_name?: string
}

export interface OrderItem {
  id: number
  material_id: number
  quantity: number
  material_code?: string
  material_name?: string
  material_status?: string
  material_spec?: string
  material_unit?: string
}

export interface InboundItem extends OrderItem {
  inbound_order_id: number
}

export interface OutboundItem extends OrderItem {
  outbound_order_id: number
}

interface OrderBase {
  id: number
  operator: string
  handler: string
  remark: string
  organization_id: number
  warehouse_id: number
  location_id: number
  created_at: string
  updated_at: string
  status?: string
}

export interface InboundOrder extends OrderBase {
  inbound_no: string
  inbound_date: string
  supplier: string
  items?: InboundItem[]
}

export interface OutboundOrder extends OrderBase {
  outbound_no: string
  outbound_date: string
  receiver: string
  items?: OutboundItem[]
}

export interface InboundRecord {
  id: number
  inbound_id: number
  handler: string
  supplier: string
  quantity: number
  created_at: string
  inbound_no?: string
}

export interface OutboundRecord {
  id: number
  outbound_id: number
  handler: string
  receiver: string
  quantity: number
  created_at: string
  outbound_no?: string
}

export interface Stock {
  material_id: number
  material_code: string
  name: string
  spec?: string
  unit?: string
  major_category: string
  minor_category: string
  total_on_hand: Decimal
  warning_stock: Decimal
  warning_enabled: boolean
  warning_configured: boolean
  stock_status: 'low' | 'normal'
}

// Stock on hand under one major category; a null id gathers the materials
// without a category.
export interface CategoryStock {
  category_id: number | null
  category_code: string
  category_name: string
  total_on_hand: Decimal
}

export interface DailyMovement {
  day: string
  inbound: number
  outbound: number
}

export interface Dashboard {
  material_count: number
  low_stock_count: number
  stock_by_category: CategoryStock[]
  daily_movements: DailyMovement[]
}

export interface StockLog {
  id: number
  material_id: number
  change_type: 'inbound' | 'outbound'
  change_quantity: Decimal
  before_quantity: Decimal
  after_quantity: Decimal
  reference_id: number
  reference_type: 'inbound' | 'outbound' | 'application'
  created_at: string
  material_code?: string
  material_name?: string
  reference_no?: string
}

export interface InventoryBalanceDetail {
  id: number
  organization_id: number
  organization: string
  warehouse_id: number
  warehouse: string
  location_id: number
  location: string
  material_id: number
  on_hand: Decimal
  reserved: Decimal
  locked: Decimal
  in_transit: Decimal
  updated_at: string
}

export type ApplicationStatus = 'pending' | 'approved' | 'rejected' | 'cancelled'

export interface ApplicationItem {
  id: number
  application_id: number
  material_id: number
  material_code: string
  material_name: string
  quantity: number
}

export interface MaterialApplication {
  id: number
  application_no?: string
  organization_id: number
  user_id: number
  username: string
  purpose?: string
  status: ApplicationStatus
  rejection_reason?: string
  approved_by?: number
  created_at: string
  updated_at: string
  items?: ApplicationItem[]
}

export interface StockUpdateEvent {
  type: 'stock_update'
  action: 'inbound' | 'outbound'
  organization_id: number
  order_id: number
  data?: InboundOrder | OutboundOrder
}
