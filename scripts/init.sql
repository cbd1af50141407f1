-- Schema of the warehouse material management server, for an EMPTY database.
-- Databases of an earlier layout are brought up to date by the scripts in
-- scripts/upgrades/ instead.
--
-- Runs on MariaDB >= 10.6 and MySQL 8. Every table is InnoDB (transactions and
-- row locks) in utf8mb4 with utf8mb4_unicode_ci: full Unicode, proper UCA
-- comparison rather than the per-character approximation of general_ci, and a
-- collation both servers know under the same name, so every table and the
-- server-created users table compare text alike. Like every *_ci collation it
-- makes user names and codes case-insensitive.
--
-- Times filled in by the database (CURRENT_TIMESTAMP) use the session time
-- zone, while the server writes and reads UTC: run the database in UTC.

SET NAMES utf8mb4;

-- Identity and access ------------------------------------------------------

CREATE TABLE organizations (
  id BIGINT NOT NULL AUTO_INCREMENT,
  code VARCHAR(64) NOT NULL,
  name VARCHAR(200) NOT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  default_timezone VARCHAR(64) NOT NULL DEFAULT 'Asia/Shanghai',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_organizations_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Exactly the columns the server's own CREATE TABLE IF NOT EXISTS would give.
CREATE TABLE users (
  id BIGINT AUTO_INCREMENT PRIMARY KEY,
  username VARCHAR(50) NOT NULL UNIQUE,
  password VARCHAR(255) NOT NULL,
  description VARCHAR(500) DEFAULT '',
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE roles (
  id BIGINT NOT NULL AUTO_INCREMENT,
  code VARCHAR(50) NOT NULL,
  name VARCHAR(100) NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT TRUE,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_roles_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE permissions (
  id BIGINT NOT NULL AUTO_INCREMENT,
  code VARCHAR(100) NOT NULL,
  name VARCHAR(100) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uk_permissions_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE role_permissions (
  role_id BIGINT NOT NULL,
  permission_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, permission_id),
  KEY idx_role_permissions_permission (permission_id),
  CONSTRAINT fk_role_permissions_role FOREIGN KEY (role_id) REFERENCES roles (id) ON DELETE CASCADE,
  CONSTRAINT fk_role_permissions_permission FOREIGN KEY (permission_id) REFERENCES permissions (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The server deletes only the users row, and the cascade removes the user's roles
-- and memberships, which the last-super-administrator guard counts.
CREATE TABLE user_roles (
  user_id BIGINT NOT NULL,
  role_id BIGINT NOT NULL,
  PRIMARY KEY (user_id, role_id),
  KEY idx_user_roles_role (role_id),
  CONSTRAINT fk_user_roles_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE,
  CONSTRAINT fk_user_roles_role FOREIGN KEY (role_id) REFERENCES roles (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE user_organizations (
  user_id BIGINT NOT NULL,
  organization_id BIGINT NOT NULL,
  is_default BOOLEAN NOT NULL DEFAULT FALSE,
  PRIMARY KEY (user_id, organization_id),
  KEY idx_user_organizations_organization (organization_id),
  CONSTRAINT fk_user_organizations_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE,
  CONSTRAINT fk_user_organizations_organization FOREIGN KEY (organization_id) REFERENCES organizations (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- History: no foreign keys, so entries outlive the users and organizations
-- they name. JSON is kept as TEXT to read back byte for byte.
CREATE TABLE organization_audit_logs (
  id BIGINT NOT NULL AUTO_INCREMENT,
  actor_user_id BIGINT NOT NULL,
  organization_id BIGINT NULL,
  action VARCHAR(100) NOT NULL,
  old_value TEXT NULL,
  new_value TEXT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_organization_audit_logs_organization (organization_id, id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Session ids are base64url: compared byte for byte, not case-insensitively.
CREATE TABLE revoked_tokens (
  id BIGINT NOT NULL AUTO_INCREMENT,
  jti VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  user_id BIGINT NOT NULL,
  expires_at DATETIME NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_revoked_tokens_jti (jti),
  KEY idx_revoked_tokens_expires_at (expires_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Master data and materials --------------------------------------------------

-- Codes name one category or unit within an organization: materials and
-- stock views find a category by its code.
CREATE TABLE material_categories (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  code VARCHAR(64) NOT NULL,
  name VARCHAR(200) NOT NULL,
  description VARCHAR(500) NOT NULL DEFAULT '',
  parent_id BIGINT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_material_categories_organization_code (organization_id, code),
  KEY idx_material_categories_parent (parent_id),
  CONSTRAINT fk_material_categories_parent FOREIGN KEY (parent_id) REFERENCES material_categories (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE units (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  code VARCHAR(64) NOT NULL,
  name VARCHAR(100) NOT NULL,
  precision_scale INT NOT NULL DEFAULT 0,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_units_organization_code (organization_id, code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Categories belong to one organization, so one rule per category is also one
-- rule per (organization, category).
CREATE TABLE code_rules (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  category_id BIGINT NOT NULL,
  prefix VARCHAR(32) NOT NULL,
  sequence_length INT NOT NULL DEFAULT 4,
  next_sequence BIGINT NOT NULL DEFAULT 1,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_code_rules_category (category_id),
  KEY idx_code_rules_organization (organization_id),
  CONSTRAINT fk_code_rules_category FOREIGN KEY (category_id) REFERENCES material_categories (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE materials (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  material_code VARCHAR(100) NOT NULL,
  name VARCHAR(255) NOT NULL,
  material_image VARCHAR(500) NULL,
  spec VARCHAR(500) NOT NULL DEFAULT '',
  manufacturer_model VARCHAR(255) NULL,
  category_id BIGINT NULL,
  base_unit_id BIGINT NULL,
  unit VARCHAR(50) NOT NULL DEFAULT '',
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  version INT NOT NULL DEFAULT 1,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_materials_organization_code (organization_id, material_code),
  -- Covers the active count and the dashboard's stock per category.
  KEY idx_materials_organization_status (organization_id, status, category_id),
  KEY idx_materials_organization_category (organization_id, category_id),
  KEY idx_materials_category (category_id),
  KEY idx_materials_base_unit (base_unit_id),
  CONSTRAINT fk_materials_category FOREIGN KEY (category_id) REFERENCES material_categories (id),
  CONSTRAINT fk_materials_base_unit FOREIGN KEY (base_unit_id) REFERENCES units (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE material_logs (
  id BIGINT NOT NULL AUTO_INCREMENT,
  operation_type VARCHAR(20) NOT NULL,
  material_id BIGINT NOT NULL,
  old_value TEXT NULL,
  new_value TEXT NULL,
  operator VARCHAR(50) NOT NULL,
  description TEXT NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_material_logs_material (material_id),
  KEY idx_material_logs_created_at (created_at),
  CONSTRAINT fk_material_logs_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE business_partners (
  id BIGINT NOT NULL AUTO_INCREMENT,
  legal_name VARCHAR(255) NOT NULL,
  unified_credit_code VARCHAR(64) NULL,
  contact_name VARCHAR(100) NULL,
  contact_phone VARCHAR(50) NULL,
  address VARCHAR(500) NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE organization_partners (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  business_partner_id BIGINT NOT NULL,
  partner_code VARCHAR(64) NOT NULL,
  is_supplier BOOLEAN NOT NULL DEFAULT FALSE,
  is_customer BOOLEAN NOT NULL DEFAULT FALSE,
  supplier_status VARCHAR(20) NULL,
  customer_status VARCHAR(20) NULL,
  settlement_currency VARCHAR(16) NULL,
  payment_terms VARCHAR(255) NULL,
  supplier_categories VARCHAR(255) NOT NULL DEFAULT '',
  customer_categories VARCHAR(255) NOT NULL DEFAULT '',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_organization_partners_organization_code (organization_id, partner_code),
  KEY idx_organization_partners_business_partner (business_partner_id),
  CONSTRAINT fk_organization_partners_business_partner FOREIGN KEY (business_partner_id) REFERENCES business_partners (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE warehouses (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  code VARCHAR(64) NOT NULL,
  name VARCHAR(200) NOT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_warehouses_organization (organization_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE warehouse_locations (
  id BIGINT NOT NULL AUTO_INCREMENT,
  warehouse_id BIGINT NOT NULL,
  code VARCHAR(64) NOT NULL,
  name VARCHAR(200) NOT NULL,
  status VARCHAR(20) NOT NULL DEFAULT 'active',
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_warehouse_locations_warehouse (warehouse_id),
  CONSTRAINT fk_warehouse_locations_warehouse FOREIGN KEY (warehouse_id) REFERENCES warehouses (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Inventory ------------------------------------------------------------------

CREATE TABLE inventory_balances (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  warehouse_id BIGINT NOT NULL,
  location_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  on_hand DECIMAL(20,6) NOT NULL DEFAULT 0,
  reserved DECIMAL(20,6) NOT NULL DEFAULT 0,
  locked DECIMAL(20,6) NOT NULL DEFAULT 0,
  in_transit DECIMAL(20,6) NOT NULL DEFAULT 0,
  version INT NOT NULL DEFAULT 1,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_inventory_balances_scope_material (organization_id, warehouse_id, location_id, material_id),
  -- Covers a material's total on hand and the warehouses of its rows, which
  -- the stock lists and the dashboard sum per material.
  KEY idx_inventory_balances_organization_material_stock (organization_id, material_id, warehouse_id, on_hand),
  KEY idx_inventory_balances_material (material_id),
  CONSTRAINT fk_inventory_balances_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE stock_warning_rules (
  organization_id BIGINT NOT NULL,
  warehouse_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  minimum_available DECIMAL(20,6) NOT NULL DEFAULT 0,
  enabled BOOLEAN NOT NULL DEFAULT TRUE,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (organization_id, warehouse_id, material_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A ledger: no foreign keys, related_order_id points into the table that
-- related_order_type names.
CREATE TABLE stock_logs (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  warehouse_id BIGINT NOT NULL,
  location_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  type VARCHAR(10) NOT NULL,
  quantity INT NOT NULL,
  related_order_type VARCHAR(20) NOT NULL,
  related_order_id BIGINT NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_stock_logs_organization (organization_id),
  KEY idx_stock_logs_related_order (related_order_type, related_order_id),
  -- Covers the sums of a material's movements before or after a log, which
  -- running balances need, without reading the rows.
  KEY idx_stock_logs_organization_material_movement (organization_id, material_id, id, type, quantity),
  -- Covers the dashboard's daily movement sums for a clock whose offset
  -- the quarter-hour tallies below do not serve.
  KEY idx_stock_logs_organization_created (organization_id, created_at, type, quantity)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The ledger counted by blocks of log ids (id DIV 16384 here, id DIV 65536
-- per material), kept by the server with every log it adds or removes, in
-- the same transaction: a ledger page reads its total and finds its offset
-- here instead of counting and skipping every log. An organization's counts
-- are spread over a few slots so that its writers do not queue on one row.
CREATE TABLE stock_log_blocks (
  organization_id BIGINT NOT NULL,
  block BIGINT NOT NULL,
  slot TINYINT NOT NULL,
  log_count BIGINT NOT NULL,
  PRIMARY KEY (organization_id, block, slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE stock_log_material_blocks (
  organization_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  block BIGINT NOT NULL,
  log_count BIGINT NOT NULL,
  net_quantity BIGINT NOT NULL,
  PRIMARY KEY (organization_id, material_id, block)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Quantities logged in and out per quarter hour of UTC (minutes since 1970
-- DIV 15), kept like the blocks above: the dashboard sums the days of any
-- clock whose offset is whole quarter hours from these rows.
CREATE TABLE stock_log_quarters (
  organization_id BIGINT NOT NULL,
  quarter BIGINT NOT NULL,
  slot TINYINT NOT NULL,
  inbound BIGINT NOT NULL,
  outbound BIGINT NOT NULL,
  PRIMARY KEY (organization_id, quarter, slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Stock on hand per category of the materials that are not obsolete (0: no
-- category), kept by the writers of balances in their transactions and
-- spread over a few slots; the dashboard sums it.
CREATE TABLE stock_category_tallies (
  organization_id BIGINT NOT NULL,
  category_id BIGINT NOT NULL,
  slot TINYINT NOT NULL,
  on_hand DECIMAL(30,6) NOT NULL,
  PRIMARY KEY (organization_id, category_id, slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE inbound_orders (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  inbound_no VARCHAR(32) NULL,
  warehouse_id BIGINT NOT NULL,
  location_id BIGINT NOT NULL,
  inbound_date DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  operator VARCHAR(50) NULL,
  handler VARCHAR(100) NOT NULL DEFAULT '',
  supplier VARCHAR(255) NOT NULL DEFAULT '',
  remark VARCHAR(1000) NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_inbound_orders_organization (organization_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The server deletes only the order row, and its lines go with it.
CREATE TABLE inbound_items (
  id BIGINT NOT NULL AUTO_INCREMENT,
  inbound_order_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  quantity INT NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_inbound_items_order (inbound_order_id),
  KEY idx_inbound_items_material (material_id),
  CONSTRAINT fk_inbound_items_order FOREIGN KEY (inbound_order_id) REFERENCES inbound_orders (id) ON DELETE CASCADE,
  CONSTRAINT fk_inbound_items_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE outbound_orders (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  outbound_no VARCHAR(32) NULL,
  warehouse_id BIGINT NOT NULL,
  location_id BIGINT NOT NULL,
  outbound_date DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  operator VARCHAR(50) NULL,
  handler VARCHAR(100) NOT NULL DEFAULT '',
  receiver VARCHAR(255) NOT NULL DEFAULT '',
  remark VARCHAR(1000) NULL,
  -- The approved request that issued these goods; its ledger lines record
  -- the issue, so a change or deletion of the order rewrites them.
  application_id BIGINT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_outbound_orders_organization (organization_id),
  KEY idx_outbound_orders_application (application_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE outbound_items (
  id BIGINT NOT NULL AUTO_INCREMENT,
  outbound_order_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  quantity INT NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_outbound_items_order (outbound_order_id),
  KEY idx_outbound_items_material (material_id),
  CONSTRAINT fk_outbound_items_order FOREIGN KEY (outbound_order_id) REFERENCES outbound_orders (id) ON DELETE CASCADE,
  CONSTRAINT fk_outbound_items_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Material requests ----------------------------------------------------------

-- A user who filed requests cannot be deleted (the key refuses): approved
-- requests carry stock movements and must keep their requester.
CREATE TABLE material_applications (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  purpose VARCHAR(1000) NOT NULL DEFAULT '',
  status VARCHAR(20) NOT NULL DEFAULT 'pending',
  rejection_reason VARCHAR(500) NOT NULL DEFAULT '',
  approved_by BIGINT NOT NULL DEFAULT 0,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_material_applications_organization_status (organization_id, status, created_at),
  KEY idx_material_applications_organization_user (organization_id, user_id),
  KEY idx_material_applications_user (user_id),
  CONSTRAINT fk_material_applications_user FOREIGN KEY (user_id) REFERENCES users (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE application_items (
  id BIGINT NOT NULL AUTO_INCREMENT,
  application_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  quantity INT NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_application_items_application (application_id),
  KEY idx_application_items_material (material_id),
  CONSTRAINT fk_application_items_application FOREIGN KEY (application_id) REFERENCES material_applications (id) ON DELETE CASCADE,
  CONSTRAINT fk_application_items_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Answers to creations sent with an Idempotency-Key, written in the
-- creation's own transaction; a repeat within a day is answered from here.
-- Keys compare exactly; the fingerprint is the SHA-256 of method, path and
-- body.
CREATE TABLE idempotency_keys (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  user_id BIGINT NOT NULL,
  idempotency_key VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  fingerprint BINARY(32) NOT NULL,
  status SMALLINT NOT NULL DEFAULT 0,
  body MEDIUMBLOB NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_idempotency_keys_owner_key (organization_id, user_id, idempotency_key),
  KEY idx_idempotency_keys_organization_created (organization_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- State that several server instances on one database share -----------------

-- Failed sign-ins per client address in a window that starts at the first
-- failure; a success deletes the row, old rows are swept.
CREATE TABLE login_failures (
  client_address VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  first_failure_at DATETIME(6) NOT NULL,
  failures INT NOT NULL,
  PRIMARY KEY (client_address),
  KEY idx_login_failures_first_failure (first_failure_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- One-shot WebSocket tickets, by the SHA-256 (hex) of the ticket text: a row
-- is spent by deleting it.
CREATE TABLE websocket_tickets (
  ticket_hash CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  user_id BIGINT NOT NULL,
  organization_id BIGINT NOT NULL,
  session_id VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  session_expires_at BIGINT NOT NULL,
  expires_at DATETIME(6) NOT NULL,
  PRIMARY KEY (ticket_hash),
  KEY idx_websocket_tickets_expires_at (expires_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Stock events as sent to WebSocket clients, tailed by every instance and
-- kept about a minute.
CREATE TABLE stock_events (
  id BIGINT NOT NULL AUTO_INCREMENT,
  organization_id BIGINT NOT NULL,
  payload MEDIUMTEXT NOT NULL,
  created_at DATETIME(6) NOT NULL,
  PRIMARY KEY (id),
  KEY idx_stock_events_created_at (created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Roles and the permission catalogue -----------------------------------------
-- The server renames, enables and disables roles and edits their permissions
-- but never creates roles or permissions.

INSERT INTO roles (code, name, enabled) VALUES
  ('super_admin', '超级管理员', TRUE),
  ('warehouse_admin', '仓库管理员', TRUE);

INSERT INTO permissions (code, name) VALUES
  ('material:read', '查看物料'),
  ('material:write', '维护物料'),
  ('material:obsolete', '作废与恢复物料'),
  ('material_log:read', '查看物料变更记录'),
  ('inbound:read', '查看入库单'),
  ('inbound:write', '办理入库'),
  ('outbound:read', '查看出库单'),
  ('outbound:write', '办理出库'),
  ('stock:read', '查看库存'),
  ('stock:warning', '设置库存预警'),
  ('application:read', '查看物料申请'),
  ('application:write', '提交物料申请'),
  ('application:approve', '审批物料申请'),
  ('master_data:read', '查看基础资料'),
  ('master_data:write', '维护基础资料'),
  ('partner:read', '查看往来单位'),
  ('partner:write', '维护往来单位'),
  ('warehouse:write', '维护仓库与库位'),
  ('upload:write', '上传图片'),
  ('user:manage', '管理用户'),
  ('organization:manage', '管理公司'),
  ('role:manage', '管理角色与权限');

INSERT INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r CROSS JOIN permissions p
WHERE r.code = 'super_admin';

INSERT INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r JOIN permissions p ON p.code IN (
  'material:read', 'material:write', 'material:obsolete', 'material_log:read',
  'inbound:read', 'inbound:write', 'outbound:read', 'outbound:write',
  'stock:read', 'stock:warning', 'application:read', 'application:write',
  'master_data:read', 'partner:read', 'upload:write')
WHERE r.code = 'warehouse_admin';
