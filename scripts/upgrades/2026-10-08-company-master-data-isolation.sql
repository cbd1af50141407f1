-- Brings a database of an earlier layout (no organization isolation) or a
-- partially upgraded one to the current layout of scripts/init.sql, keeping
-- every row. Safe to run again: each step first looks at what is there.
--
--   mariadb -u USER -p DATABASE < scripts/upgrades/2026-10-08-company-master-data-isolation.sql
--
-- What it does:
--   * creates missing tables and adds missing columns, in init.sql's order;
--   * adds organization_id to the business tables; rows without one go to
--     the organization coded DEFAULT, else the oldest organization, else a
--     new organization DEFAULT "默认公司" (whose creation also makes every
--     user without a membership a member, keeping the access they had);
--   * drops unique keys of business tables that ignore the organization
--     (e.g. a global one on materials.material_code) and adds the current
--     keys, indexes and foreign keys (category and unit codes became unique
--     per organization: their former plain indexes go once the keys exist);
--   * adds missing roles and permissions of the catalogue.
-- Steps that would need data changes (duplicate rows under a new unique key,
-- mismatched column types under a new foreign key) are skipped and reported
-- in an upgrade_warning row; fix the data and run the script again.
--
-- Runs on MariaDB >= 10.6 and MySQL 8: no ALTER ... IF [NOT] EXISTS; the
-- checks live in temporary procedures that are dropped at the end.

SET NAMES utf8mb4;
SET @wms_upgrade_fk_checks = @@FOREIGN_KEY_CHECKS;
-- Keys are added without revalidating old rows, which stay as they are.
SET FOREIGN_KEY_CHECKS = 0;
SET @wms_upgrade_organization = NULL;
SET @wms_upgrade_organization_created = FALSE;

DROP PROCEDURE IF EXISTS wms_upgrade_exec;
DROP PROCEDURE IF EXISTS wms_upgrade_warn;
DROP PROCEDURE IF EXISTS wms_upgrade_ensure_innodb;
DROP PROCEDURE IF EXISTS wms_upgrade_add_column;
DROP PROCEDURE IF EXISTS wms_upgrade_default_organization;
DROP PROCEDURE IF EXISTS wms_upgrade_assign_organization;
DROP PROCEDURE IF EXISTS wms_upgrade_drop_organization_blind_uniques;
DROP PROCEDURE IF EXISTS wms_upgrade_ensure_index;
DROP PROCEDURE IF EXISTS wms_upgrade_drop_replaced_index;
DROP PROCEDURE IF EXISTS wms_upgrade_ensure_foreign_key;

DELIMITER //

CREATE PROCEDURE wms_upgrade_exec(IN p_statement TEXT)
BEGIN
  SET @wms_upgrade_sql = p_statement;
  PREPARE wms_upgrade_statement FROM @wms_upgrade_sql;
  EXECUTE wms_upgrade_statement;
  DEALLOCATE PREPARE wms_upgrade_statement;
END//

CREATE PROCEDURE wms_upgrade_warn(IN p_message TEXT)
BEGIN
  SELECT p_message AS upgrade_warning;
END//

CREATE PROCEDURE wms_upgrade_ensure_innodb(IN p_table VARCHAR(64))
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.tables
             WHERE table_schema = DATABASE() AND table_name = p_table AND engine <> 'InnoDB') THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` ENGINE=InnoDB'));
  END IF;
END//

CREATE PROCEDURE wms_upgrade_add_column(IN p_table VARCHAR(64),
                                        IN p_column VARCHAR(64),
                                        IN p_definition TEXT)
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = DATABASE() AND table_name = p_table AND column_name = p_column) THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` ADD COLUMN `', p_column, '` ', p_definition));
  END IF;
END//

CREATE PROCEDURE wms_upgrade_default_organization()
BEGIN
  IF @wms_upgrade_organization IS NULL THEN
    SET @wms_upgrade_organization =
      (SELECT id FROM organizations ORDER BY code = 'DEFAULT' DESC, id LIMIT 1);
  END IF;
  IF @wms_upgrade_organization IS NULL THEN
    INSERT INTO organizations (code, name, status, default_timezone)
    VALUES ('DEFAULT', '默认公司', 'active', 'Asia/Shanghai');
    SET @wms_upgrade_organization = LAST_INSERT_ID();
    SET @wms_upgrade_organization_created = TRUE;
  END IF;
END//

-- 0 is no organization id: such rows predate the isolation as well.
CREATE PROCEDURE wms_upgrade_assign_organization(IN p_table VARCHAR(64),
                                                 IN p_position VARCHAR(100))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = DATABASE() AND table_name = p_table
                   AND column_name = 'organization_id') THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` ADD COLUMN organization_id BIGINT NULL ', p_position));
  END IF;
  CALL wms_upgrade_exec(CONCAT('SELECT COUNT(*) INTO @wms_upgrade_unassigned FROM `', p_table,
                               '` WHERE organization_id IS NULL OR organization_id = 0'));
  IF @wms_upgrade_unassigned > 0 THEN
    CALL wms_upgrade_default_organization();
    CALL wms_upgrade_exec(CONCAT('UPDATE `', p_table, '` SET organization_id = ', @wms_upgrade_organization,
                                 ' WHERE organization_id IS NULL OR organization_id = 0'));
  END IF;
  IF EXISTS (SELECT 1 FROM information_schema.columns
             WHERE table_schema = DATABASE() AND table_name = p_table AND column_name = 'organization_id'
               AND (is_nullable = 'YES' OR column_default IS NOT NULL OR data_type <> 'bigint')) THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` MODIFY COLUMN organization_id BIGINT NOT NULL'));
  END IF;
END//

-- A unique key without organization_id would stop two organizations from
-- using the same code. p_keep names the one such key the layout wants.
CREATE PROCEDURE wms_upgrade_drop_organization_blind_uniques(IN p_table VARCHAR(64),
                                                             IN p_keep VARCHAR(64))
BEGIN
  DECLARE blind VARCHAR(64);
  REPEAT
    SET blind = (SELECT index_name FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = p_table AND non_unique = 0
                   AND index_name <> 'PRIMARY' AND index_name <> p_keep
                 GROUP BY index_name
                 HAVING SUM(column_name = 'organization_id') = 0
                 LIMIT 1);
    IF blind IS NOT NULL THEN
      CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` DROP INDEX `', blind, '`'));
    END IF;
  UNTIL blind IS NULL END REPEAT;
END//

-- p_kind is PRIMARY, UNIQUE or INDEX; p_columns is a comma-separated list
-- without spaces. An index of that name with other columns is replaced.
CREATE PROCEDURE wms_upgrade_ensure_index(IN p_table VARCHAR(64),
                                          IN p_index VARCHAR(64),
                                          IN p_kind VARCHAR(10),
                                          IN p_columns VARCHAR(255))
body: BEGIN
  DECLARE current_columns VARCHAR(1000);
  DECLARE current_unique BOOLEAN;
  DECLARE column_list VARCHAR(1000) DEFAULT CONCAT('`', REPLACE(p_columns, ',', '`, `'), '`');
  DECLARE drop_clause VARCHAR(200) DEFAULT '';

  SELECT GROUP_CONCAT(column_name ORDER BY seq_in_index), MIN(non_unique) = 0
    INTO current_columns, current_unique
    FROM information_schema.statistics
   WHERE table_schema = DATABASE() AND table_name = p_table AND index_name = p_index;
  IF current_columns = p_columns AND current_unique = (p_kind <> 'INDEX') THEN
    LEAVE body;
  END IF;

  IF p_kind <> 'INDEX' THEN
    CALL wms_upgrade_exec(CONCAT('SELECT COUNT(*) INTO @wms_upgrade_duplicates FROM (SELECT 1 FROM `', p_table,
                                 '` GROUP BY ', column_list, ' HAVING COUNT(*) > 1) duplicates'));
    IF @wms_upgrade_duplicates > 0 THEN
      CALL wms_upgrade_warn(CONCAT(p_table, ': ', @wms_upgrade_duplicates, ' values of (', p_columns,
                                   ') occur more than once, so ', p_index, ' was not added'));
      LEAVE body;
    END IF;
  END IF;

  IF current_columns IS NOT NULL THEN
    IF p_kind = 'PRIMARY' THEN
      IF EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = DATABASE() AND table_name = p_table AND extra LIKE '%auto_increment%') THEN
        CALL wms_upgrade_warn(CONCAT(p_table, ': the primary key is (', current_columns,
                                     '), not (', p_columns, '), and holds an auto-increment column; left as it is'));
        LEAVE body;
      END IF;
      SET drop_clause = 'DROP PRIMARY KEY, ';
    ELSE
      SET drop_clause = CONCAT('DROP INDEX `', p_index, '`, ');
    END IF;
  END IF;

  CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` ', drop_clause,
    CASE p_kind
      WHEN 'PRIMARY' THEN CONCAT('ADD PRIMARY KEY (', column_list, ')')
      WHEN 'UNIQUE' THEN CONCAT('ADD UNIQUE KEY `', p_index, '` (', column_list, ')')
      ELSE CONCAT('ADD KEY `', p_index, '` (', column_list, ')')
    END));
END//

-- Drops p_old once p_new, a unique key over the same columns, exists; while
-- duplicates keep p_new out, p_old still serves the lookups.
CREATE PROCEDURE wms_upgrade_drop_replaced_index(IN p_table VARCHAR(64),
                                                 IN p_old VARCHAR(64),
                                                 IN p_new VARCHAR(64))
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.statistics
             WHERE table_schema = DATABASE() AND table_name = p_table AND index_name = p_new)
     AND EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = p_table AND index_name = p_old) THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` DROP INDEX `', p_old, '`'));
  END IF;
END//

-- p_on_delete is CASCADE or RESTRICT. A key on the same column and parent
-- under another name or with another delete rule is replaced.
CREATE PROCEDURE wms_upgrade_ensure_foreign_key(IN p_table VARCHAR(64),
                                                IN p_name VARCHAR(64),
                                                IN p_column VARCHAR(64),
                                                IN p_parent VARCHAR(64),
                                                IN p_parent_column VARCHAR(64),
                                                IN p_on_delete VARCHAR(10))
body: BEGIN
  DECLARE existing VARCHAR(64);
  DECLARE existing_rule VARCHAR(20);
  DECLARE child_type VARCHAR(100);
  DECLARE parent_type VARCHAR(100);

  SELECT MIN(constraint_name) INTO existing
    FROM information_schema.key_column_usage
   WHERE table_schema = DATABASE() AND table_name = p_table AND column_name = p_column
     AND referenced_table_schema = DATABASE() AND referenced_table_name = p_parent
     AND referenced_column_name = p_parent_column;
  SELECT MIN(delete_rule) INTO existing_rule
    FROM information_schema.referential_constraints
   WHERE constraint_schema = DATABASE() AND table_name = p_table AND constraint_name = existing;
  IF existing = p_name
     AND (existing_rule = p_on_delete OR (p_on_delete = 'RESTRICT' AND existing_rule = 'NO ACTION')) THEN
    LEAVE body;
  END IF;

  SELECT MIN(column_type) INTO child_type FROM information_schema.columns
   WHERE table_schema = DATABASE() AND table_name = p_table AND column_name = p_column;
  SELECT MIN(column_type) INTO parent_type FROM information_schema.columns
   WHERE table_schema = DATABASE() AND table_name = p_parent AND column_name = p_parent_column;
  IF NOT (child_type <=> parent_type) THEN
    CALL wms_upgrade_warn(CONCAT(p_table, '.', p_column, ' is ', IFNULL(child_type, 'missing'), ' but ', p_parent, '.',
                                 p_parent_column, ' is ', IFNULL(parent_type, 'missing'), ', so ', p_name, ' was not added'));
    LEAVE body;
  END IF;

  IF existing IS NOT NULL THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` DROP FOREIGN KEY `', existing, '`'));
  END IF;
  IF EXISTS (SELECT 1 FROM information_schema.referential_constraints
             WHERE constraint_schema = DATABASE() AND table_name = p_table AND constraint_name = p_name) THEN
    CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` DROP FOREIGN KEY `', p_name, '`'));
  END IF;
  CALL wms_upgrade_exec(CONCAT('ALTER TABLE `', p_table, '` ADD CONSTRAINT `', p_name, '` FOREIGN KEY (`', p_column,
                               '`) REFERENCES `', p_parent, '` (`', p_parent_column, '`)',
                               IF(p_on_delete = 'CASCADE', ' ON DELETE CASCADE', '')));
END//

DELIMITER ;

-- Missing tables -------------------------------------------------------------

CREATE TABLE IF NOT EXISTS organizations (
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

CREATE TABLE IF NOT EXISTS users (
  id BIGINT AUTO_INCREMENT PRIMARY KEY,
  username VARCHAR(50) NOT NULL UNIQUE,
  password VARCHAR(255) NOT NULL,
  description VARCHAR(500) DEFAULT '',
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS roles (
  id BIGINT NOT NULL AUTO_INCREMENT,
  code VARCHAR(50) NOT NULL,
  name VARCHAR(100) NOT NULL,
  enabled BOOLEAN NOT NULL DEFAULT TRUE,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_roles_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS permissions (
  id BIGINT NOT NULL AUTO_INCREMENT,
  code VARCHAR(100) NOT NULL,
  name VARCHAR(100) NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uk_permissions_code (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS role_permissions (
  role_id BIGINT NOT NULL,
  permission_id BIGINT NOT NULL,
  PRIMARY KEY (role_id, permission_id),
  KEY idx_role_permissions_permission (permission_id),
  CONSTRAINT fk_role_permissions_role FOREIGN KEY (role_id) REFERENCES roles (id) ON DELETE CASCADE,
  CONSTRAINT fk_role_permissions_permission FOREIGN KEY (permission_id) REFERENCES permissions (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS user_roles (
  user_id BIGINT NOT NULL,
  role_id BIGINT NOT NULL,
  PRIMARY KEY (user_id, role_id),
  KEY idx_user_roles_role (role_id),
  CONSTRAINT fk_user_roles_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE,
  CONSTRAINT fk_user_roles_role FOREIGN KEY (role_id) REFERENCES roles (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS user_organizations (
  user_id BIGINT NOT NULL,
  organization_id BIGINT NOT NULL,
  is_default BOOLEAN NOT NULL DEFAULT FALSE,
  PRIMARY KEY (user_id, organization_id),
  KEY idx_user_organizations_organization (organization_id),
  CONSTRAINT fk_user_organizations_user FOREIGN KEY (user_id) REFERENCES users (id) ON DELETE CASCADE,
  CONSTRAINT fk_user_organizations_organization FOREIGN KEY (organization_id) REFERENCES organizations (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS organization_audit_logs (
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

CREATE TABLE IF NOT EXISTS revoked_tokens (
  id BIGINT NOT NULL AUTO_INCREMENT,
  jti VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
  user_id BIGINT NOT NULL,
  expires_at DATETIME NOT NULL,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY uk_revoked_tokens_jti (jti),
  KEY idx_revoked_tokens_expires_at (expires_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS material_categories (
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

CREATE TABLE IF NOT EXISTS units (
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

CREATE TABLE IF NOT EXISTS code_rules (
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

CREATE TABLE IF NOT EXISTS materials (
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
  KEY idx_materials_organization_status (organization_id, status, category_id),
  KEY idx_materials_organization_category (organization_id, category_id),
  KEY idx_materials_category (category_id),
  KEY idx_materials_base_unit (base_unit_id),
  CONSTRAINT fk_materials_category FOREIGN KEY (category_id) REFERENCES material_categories (id),
  CONSTRAINT fk_materials_base_unit FOREIGN KEY (base_unit_id) REFERENCES units (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS material_logs (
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

CREATE TABLE IF NOT EXISTS business_partners (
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

CREATE TABLE IF NOT EXISTS organization_partners (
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

CREATE TABLE IF NOT EXISTS warehouses (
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

CREATE TABLE IF NOT EXISTS warehouse_locations (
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

CREATE TABLE IF NOT EXISTS inventory_balances (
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
  KEY idx_inventory_balances_organization_material_stock (organization_id, material_id, warehouse_id, on_hand),
  KEY idx_inventory_balances_material (material_id),
  CONSTRAINT fk_inventory_balances_material FOREIGN KEY (material_id) REFERENCES materials (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS stock_warning_rules (
  organization_id BIGINT NOT NULL,
  warehouse_id BIGINT NOT NULL,
  material_id BIGINT NOT NULL,
  minimum_available DECIMAL(20,6) NOT NULL DEFAULT 0,
  enabled BOOLEAN NOT NULL DEFAULT TRUE,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (organization_id, warehouse_id, material_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS stock_logs (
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
  KEY idx_stock_logs_organization_material_movement (organization_id, material_id, id, type, quantity)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS inbound_orders (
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

CREATE TABLE IF NOT EXISTS inbound_items (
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

CREATE TABLE IF NOT EXISTS outbound_orders (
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
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY idx_outbound_orders_organization (organization_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS outbound_items (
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

CREATE TABLE IF NOT EXISTS material_applications (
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

CREATE TABLE IF NOT EXISTS application_items (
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
-- Missing columns, keys and indexes -------------------------------------------

CALL wms_upgrade_ensure_innodb('organizations');
CALL wms_upgrade_add_column('organizations', 'code', 'VARCHAR(64) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('organizations', 'name', 'VARCHAR(200) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('organizations', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `name`');
CALL wms_upgrade_add_column('organizations', 'default_timezone', 'VARCHAR(64) NOT NULL DEFAULT ''Asia/Shanghai'' AFTER `status`');
CALL wms_upgrade_add_column('organizations', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `default_timezone`');
CALL wms_upgrade_add_column('organizations', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_ensure_index('organizations', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('organizations', 'uk_organizations_code', 'UNIQUE', 'code');

CALL wms_upgrade_ensure_innodb('users');
CALL wms_upgrade_add_column('users', 'username', 'VARCHAR(50) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('users', 'password', 'VARCHAR(255) NOT NULL AFTER `username`');
CALL wms_upgrade_add_column('users', 'description', 'VARCHAR(500) DEFAULT '''' AFTER `password`');
CALL wms_upgrade_add_column('users', 'created_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP AFTER `description`');
CALL wms_upgrade_ensure_index('users', 'username', 'UNIQUE', 'username');

CALL wms_upgrade_ensure_innodb('roles');
CALL wms_upgrade_add_column('roles', 'code', 'VARCHAR(50) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('roles', 'name', 'VARCHAR(100) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('roles', 'enabled', 'BOOLEAN NOT NULL DEFAULT TRUE AFTER `name`');
CALL wms_upgrade_add_column('roles', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `enabled`');
CALL wms_upgrade_add_column('roles', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_ensure_index('roles', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('roles', 'uk_roles_code', 'UNIQUE', 'code');

CALL wms_upgrade_ensure_innodb('permissions');
CALL wms_upgrade_add_column('permissions', 'code', 'VARCHAR(100) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('permissions', 'name', 'VARCHAR(100) NOT NULL AFTER `code`');
CALL wms_upgrade_ensure_index('permissions', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('permissions', 'uk_permissions_code', 'UNIQUE', 'code');

CALL wms_upgrade_ensure_innodb('role_permissions');
CALL wms_upgrade_add_column('role_permissions', 'permission_id', 'BIGINT NOT NULL AFTER `role_id`');
CALL wms_upgrade_ensure_index('role_permissions', 'PRIMARY', 'PRIMARY', 'role_id,permission_id');
CALL wms_upgrade_ensure_index('role_permissions', 'idx_role_permissions_permission', 'INDEX', 'permission_id');
CALL wms_upgrade_ensure_foreign_key('role_permissions', 'fk_role_permissions_role', 'role_id', 'roles', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('role_permissions', 'fk_role_permissions_permission', 'permission_id', 'permissions', 'id', 'CASCADE');

CALL wms_upgrade_ensure_innodb('user_roles');
CALL wms_upgrade_add_column('user_roles', 'role_id', 'BIGINT NOT NULL AFTER `user_id`');
CALL wms_upgrade_ensure_index('user_roles', 'PRIMARY', 'PRIMARY', 'user_id,role_id');
CALL wms_upgrade_ensure_index('user_roles', 'idx_user_roles_role', 'INDEX', 'role_id');
CALL wms_upgrade_ensure_foreign_key('user_roles', 'fk_user_roles_user', 'user_id', 'users', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('user_roles', 'fk_user_roles_role', 'role_id', 'roles', 'id', 'CASCADE');

CALL wms_upgrade_ensure_innodb('user_organizations');
CALL wms_upgrade_add_column('user_organizations', 'organization_id', 'BIGINT NOT NULL AFTER `user_id`');
CALL wms_upgrade_add_column('user_organizations', 'is_default', 'BOOLEAN NOT NULL DEFAULT FALSE AFTER `organization_id`');
CALL wms_upgrade_ensure_index('user_organizations', 'PRIMARY', 'PRIMARY', 'user_id,organization_id');
CALL wms_upgrade_ensure_index('user_organizations', 'idx_user_organizations_organization', 'INDEX', 'organization_id');
CALL wms_upgrade_ensure_foreign_key('user_organizations', 'fk_user_organizations_user', 'user_id', 'users', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('user_organizations', 'fk_user_organizations_organization', 'organization_id', 'organizations', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('organization_audit_logs');
CALL wms_upgrade_add_column('organization_audit_logs', 'actor_user_id', 'BIGINT NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('organization_audit_logs', 'organization_id', 'BIGINT NULL AFTER `actor_user_id`');
CALL wms_upgrade_add_column('organization_audit_logs', 'action', 'VARCHAR(100) NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('organization_audit_logs', 'old_value', 'TEXT NULL AFTER `action`');
CALL wms_upgrade_add_column('organization_audit_logs', 'new_value', 'TEXT NULL AFTER `old_value`');
CALL wms_upgrade_add_column('organization_audit_logs', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `new_value`');
CALL wms_upgrade_ensure_index('organization_audit_logs', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('organization_audit_logs', 'idx_organization_audit_logs_organization', 'INDEX', 'organization_id,id');

CALL wms_upgrade_ensure_innodb('revoked_tokens');
CALL wms_upgrade_add_column('revoked_tokens', 'jti', 'VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('revoked_tokens', 'user_id', 'BIGINT NOT NULL AFTER `jti`');
CALL wms_upgrade_add_column('revoked_tokens', 'expires_at', 'DATETIME NOT NULL AFTER `user_id`');
CALL wms_upgrade_add_column('revoked_tokens', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `expires_at`');
CALL wms_upgrade_ensure_index('revoked_tokens', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('revoked_tokens', 'uk_revoked_tokens_jti', 'UNIQUE', 'jti');
CALL wms_upgrade_ensure_index('revoked_tokens', 'idx_revoked_tokens_expires_at', 'INDEX', 'expires_at');

CALL wms_upgrade_ensure_innodb('material_categories');
CALL wms_upgrade_assign_organization('material_categories', 'AFTER `id`');
CALL wms_upgrade_add_column('material_categories', 'code', 'VARCHAR(64) NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('material_categories', 'name', 'VARCHAR(200) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('material_categories', 'description', 'VARCHAR(500) NOT NULL DEFAULT '''' AFTER `name`');
CALL wms_upgrade_add_column('material_categories', 'parent_id', 'BIGINT NULL AFTER `description`');
CALL wms_upgrade_add_column('material_categories', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `parent_id`');
CALL wms_upgrade_add_column('material_categories', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `status`');
CALL wms_upgrade_add_column('material_categories', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('material_categories', '');
CALL wms_upgrade_ensure_index('material_categories', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('material_categories', 'uk_material_categories_organization_code', 'UNIQUE', 'organization_id,code');
CALL wms_upgrade_drop_replaced_index('material_categories', 'idx_material_categories_organization_code',
                                     'uk_material_categories_organization_code');
CALL wms_upgrade_ensure_index('material_categories', 'idx_material_categories_parent', 'INDEX', 'parent_id');
CALL wms_upgrade_ensure_foreign_key('material_categories', 'fk_material_categories_parent', 'parent_id', 'material_categories', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('units');
CALL wms_upgrade_assign_organization('units', 'AFTER `id`');
CALL wms_upgrade_add_column('units', 'code', 'VARCHAR(64) NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('units', 'name', 'VARCHAR(100) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('units', 'precision_scale', 'INT NOT NULL DEFAULT 0 AFTER `name`');
CALL wms_upgrade_add_column('units', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `precision_scale`');
CALL wms_upgrade_add_column('units', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `status`');
CALL wms_upgrade_add_column('units', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('units', '');
CALL wms_upgrade_ensure_index('units', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('units', 'uk_units_organization_code', 'UNIQUE', 'organization_id,code');
CALL wms_upgrade_drop_replaced_index('units', 'idx_units_organization_code', 'uk_units_organization_code');

CALL wms_upgrade_ensure_innodb('code_rules');
CALL wms_upgrade_assign_organization('code_rules', 'AFTER `id`');
CALL wms_upgrade_add_column('code_rules', 'category_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('code_rules', 'prefix', 'VARCHAR(32) NOT NULL AFTER `category_id`');
CALL wms_upgrade_add_column('code_rules', 'sequence_length', 'INT NOT NULL DEFAULT 4 AFTER `prefix`');
CALL wms_upgrade_add_column('code_rules', 'next_sequence', 'BIGINT NOT NULL DEFAULT 1 AFTER `sequence_length`');
CALL wms_upgrade_add_column('code_rules', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `next_sequence`');
CALL wms_upgrade_add_column('code_rules', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `status`');
CALL wms_upgrade_add_column('code_rules', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('code_rules', 'uk_code_rules_category');
CALL wms_upgrade_ensure_index('code_rules', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('code_rules', 'uk_code_rules_category', 'UNIQUE', 'category_id');
CALL wms_upgrade_ensure_index('code_rules', 'idx_code_rules_organization', 'INDEX', 'organization_id');
CALL wms_upgrade_ensure_foreign_key('code_rules', 'fk_code_rules_category', 'category_id', 'material_categories', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('materials');
CALL wms_upgrade_assign_organization('materials', 'AFTER `id`');
CALL wms_upgrade_add_column('materials', 'material_code', 'VARCHAR(100) NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('materials', 'name', 'VARCHAR(255) NOT NULL AFTER `material_code`');
CALL wms_upgrade_add_column('materials', 'material_image', 'VARCHAR(500) NULL AFTER `name`');
CALL wms_upgrade_add_column('materials', 'spec', 'VARCHAR(500) NOT NULL DEFAULT '''' AFTER `material_image`');
CALL wms_upgrade_add_column('materials', 'manufacturer_model', 'VARCHAR(255) NULL AFTER `spec`');
CALL wms_upgrade_add_column('materials', 'category_id', 'BIGINT NULL AFTER `manufacturer_model`');
CALL wms_upgrade_add_column('materials', 'base_unit_id', 'BIGINT NULL AFTER `category_id`');
CALL wms_upgrade_add_column('materials', 'unit', 'VARCHAR(50) NOT NULL DEFAULT '''' AFTER `base_unit_id`');
CALL wms_upgrade_add_column('materials', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `unit`');
CALL wms_upgrade_add_column('materials', 'version', 'INT NOT NULL DEFAULT 1 AFTER `status`');
CALL wms_upgrade_add_column('materials', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `version`');
CALL wms_upgrade_add_column('materials', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('materials', '');
CALL wms_upgrade_ensure_index('materials', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('materials', 'uk_materials_organization_code', 'UNIQUE', 'organization_id,material_code');
CALL wms_upgrade_ensure_index('materials', 'idx_materials_organization_status', 'INDEX', 'organization_id,status,category_id');
CALL wms_upgrade_ensure_index('materials', 'idx_materials_organization_category', 'INDEX', 'organization_id,category_id');
CALL wms_upgrade_ensure_index('materials', 'idx_materials_category', 'INDEX', 'category_id');
CALL wms_upgrade_ensure_index('materials', 'idx_materials_base_unit', 'INDEX', 'base_unit_id');
CALL wms_upgrade_ensure_foreign_key('materials', 'fk_materials_category', 'category_id', 'material_categories', 'id', 'RESTRICT');
CALL wms_upgrade_ensure_foreign_key('materials', 'fk_materials_base_unit', 'base_unit_id', 'units', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('material_logs');
CALL wms_upgrade_add_column('material_logs', 'operation_type', 'VARCHAR(20) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('material_logs', 'material_id', 'BIGINT NOT NULL AFTER `operation_type`');
CALL wms_upgrade_add_column('material_logs', 'old_value', 'TEXT NULL AFTER `material_id`');
CALL wms_upgrade_add_column('material_logs', 'new_value', 'TEXT NULL AFTER `old_value`');
CALL wms_upgrade_add_column('material_logs', 'operator', 'VARCHAR(50) NOT NULL AFTER `new_value`');
CALL wms_upgrade_add_column('material_logs', 'description', 'TEXT NOT NULL AFTER `operator`');
CALL wms_upgrade_add_column('material_logs', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `description`');
CALL wms_upgrade_ensure_index('material_logs', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('material_logs', 'idx_material_logs_material', 'INDEX', 'material_id');
CALL wms_upgrade_ensure_index('material_logs', 'idx_material_logs_created_at', 'INDEX', 'created_at');
CALL wms_upgrade_ensure_foreign_key('material_logs', 'fk_material_logs_material', 'material_id', 'materials', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('business_partners');
CALL wms_upgrade_add_column('business_partners', 'legal_name', 'VARCHAR(255) NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('business_partners', 'unified_credit_code', 'VARCHAR(64) NULL AFTER `legal_name`');
CALL wms_upgrade_add_column('business_partners', 'contact_name', 'VARCHAR(100) NULL AFTER `unified_credit_code`');
CALL wms_upgrade_add_column('business_partners', 'contact_phone', 'VARCHAR(50) NULL AFTER `contact_name`');
CALL wms_upgrade_add_column('business_partners', 'address', 'VARCHAR(500) NULL AFTER `contact_phone`');
CALL wms_upgrade_add_column('business_partners', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `address`');
CALL wms_upgrade_add_column('business_partners', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_ensure_index('business_partners', 'PRIMARY', 'PRIMARY', 'id');

CALL wms_upgrade_ensure_innodb('organization_partners');
CALL wms_upgrade_assign_organization('organization_partners', 'AFTER `id`');
CALL wms_upgrade_add_column('organization_partners', 'business_partner_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('organization_partners', 'partner_code', 'VARCHAR(64) NOT NULL AFTER `business_partner_id`');
CALL wms_upgrade_add_column('organization_partners', 'is_supplier', 'BOOLEAN NOT NULL DEFAULT FALSE AFTER `partner_code`');
CALL wms_upgrade_add_column('organization_partners', 'is_customer', 'BOOLEAN NOT NULL DEFAULT FALSE AFTER `is_supplier`');
CALL wms_upgrade_add_column('organization_partners', 'supplier_status', 'VARCHAR(20) NULL AFTER `is_customer`');
CALL wms_upgrade_add_column('organization_partners', 'customer_status', 'VARCHAR(20) NULL AFTER `supplier_status`');
CALL wms_upgrade_add_column('organization_partners', 'settlement_currency', 'VARCHAR(16) NULL AFTER `customer_status`');
CALL wms_upgrade_add_column('organization_partners', 'payment_terms', 'VARCHAR(255) NULL AFTER `settlement_currency`');
CALL wms_upgrade_add_column('organization_partners', 'supplier_categories', 'VARCHAR(255) NOT NULL DEFAULT '''' AFTER `payment_terms`');
CALL wms_upgrade_add_column('organization_partners', 'customer_categories', 'VARCHAR(255) NOT NULL DEFAULT '''' AFTER `supplier_categories`');
CALL wms_upgrade_add_column('organization_partners', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `customer_categories`');
CALL wms_upgrade_add_column('organization_partners', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('organization_partners', '');
CALL wms_upgrade_ensure_index('organization_partners', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('organization_partners', 'idx_organization_partners_organization_code', 'INDEX', 'organization_id,partner_code');
CALL wms_upgrade_ensure_index('organization_partners', 'idx_organization_partners_business_partner', 'INDEX', 'business_partner_id');
CALL wms_upgrade_ensure_foreign_key('organization_partners', 'fk_organization_partners_business_partner', 'business_partner_id', 'business_partners', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('warehouses');
CALL wms_upgrade_assign_organization('warehouses', 'AFTER `id`');
CALL wms_upgrade_add_column('warehouses', 'code', 'VARCHAR(64) NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('warehouses', 'name', 'VARCHAR(200) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('warehouses', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `name`');
CALL wms_upgrade_add_column('warehouses', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `status`');
CALL wms_upgrade_add_column('warehouses', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('warehouses', '');
CALL wms_upgrade_ensure_index('warehouses', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('warehouses', 'uk_warehouses_organization', 'UNIQUE', 'organization_id');

CALL wms_upgrade_ensure_innodb('warehouse_locations');
CALL wms_upgrade_add_column('warehouse_locations', 'warehouse_id', 'BIGINT NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('warehouse_locations', 'code', 'VARCHAR(64) NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('warehouse_locations', 'name', 'VARCHAR(200) NOT NULL AFTER `code`');
CALL wms_upgrade_add_column('warehouse_locations', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''active'' AFTER `name`');
CALL wms_upgrade_add_column('warehouse_locations', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `status`');
CALL wms_upgrade_add_column('warehouse_locations', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_ensure_index('warehouse_locations', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('warehouse_locations', 'uk_warehouse_locations_warehouse', 'UNIQUE', 'warehouse_id');
CALL wms_upgrade_ensure_foreign_key('warehouse_locations', 'fk_warehouse_locations_warehouse', 'warehouse_id', 'warehouses', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('inventory_balances');
CALL wms_upgrade_assign_organization('inventory_balances', 'AFTER `id`');
CALL wms_upgrade_add_column('inventory_balances', 'warehouse_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('inventory_balances', 'location_id', 'BIGINT NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('inventory_balances', 'material_id', 'BIGINT NOT NULL AFTER `location_id`');
CALL wms_upgrade_add_column('inventory_balances', 'on_hand', 'DECIMAL(20,6) NOT NULL DEFAULT 0 AFTER `material_id`');
CALL wms_upgrade_add_column('inventory_balances', 'reserved', 'DECIMAL(20,6) NOT NULL DEFAULT 0 AFTER `on_hand`');
CALL wms_upgrade_add_column('inventory_balances', 'locked', 'DECIMAL(20,6) NOT NULL DEFAULT 0 AFTER `reserved`');
CALL wms_upgrade_add_column('inventory_balances', 'in_transit', 'DECIMAL(20,6) NOT NULL DEFAULT 0 AFTER `locked`');
CALL wms_upgrade_add_column('inventory_balances', 'version', 'INT NOT NULL DEFAULT 1 AFTER `in_transit`');
CALL wms_upgrade_add_column('inventory_balances', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `version`');
CALL wms_upgrade_drop_organization_blind_uniques('inventory_balances', '');
CALL wms_upgrade_ensure_index('inventory_balances', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('inventory_balances', 'uk_inventory_balances_scope_material', 'UNIQUE', 'organization_id,warehouse_id,location_id,material_id');
CALL wms_upgrade_ensure_index('inventory_balances', 'idx_inventory_balances_organization_material_stock', 'INDEX', 'organization_id,material_id,warehouse_id,on_hand');
CALL wms_upgrade_drop_replaced_index('inventory_balances', 'idx_inventory_balances_organization_material',
                                     'idx_inventory_balances_organization_material_stock');
CALL wms_upgrade_ensure_index('inventory_balances', 'idx_inventory_balances_material', 'INDEX', 'material_id');
CALL wms_upgrade_ensure_foreign_key('inventory_balances', 'fk_inventory_balances_material', 'material_id', 'materials', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('stock_warning_rules');
CALL wms_upgrade_assign_organization('stock_warning_rules', 'FIRST');
CALL wms_upgrade_add_column('stock_warning_rules', 'warehouse_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('stock_warning_rules', 'material_id', 'BIGINT NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('stock_warning_rules', 'minimum_available', 'DECIMAL(20,6) NOT NULL DEFAULT 0 AFTER `material_id`');
CALL wms_upgrade_add_column('stock_warning_rules', 'enabled', 'BOOLEAN NOT NULL DEFAULT TRUE AFTER `minimum_available`');
CALL wms_upgrade_add_column('stock_warning_rules', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `enabled`');
CALL wms_upgrade_add_column('stock_warning_rules', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('stock_warning_rules', '');
CALL wms_upgrade_ensure_index('stock_warning_rules', 'PRIMARY', 'PRIMARY', 'organization_id,warehouse_id,material_id');

CALL wms_upgrade_ensure_innodb('stock_logs');
CALL wms_upgrade_assign_organization('stock_logs', 'AFTER `id`');
CALL wms_upgrade_add_column('stock_logs', 'warehouse_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('stock_logs', 'location_id', 'BIGINT NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('stock_logs', 'material_id', 'BIGINT NOT NULL AFTER `location_id`');
CALL wms_upgrade_add_column('stock_logs', 'type', 'VARCHAR(10) NOT NULL AFTER `material_id`');
CALL wms_upgrade_add_column('stock_logs', 'quantity', 'INT NOT NULL AFTER `type`');
CALL wms_upgrade_add_column('stock_logs', 'related_order_type', 'VARCHAR(20) NOT NULL AFTER `quantity`');
CALL wms_upgrade_add_column('stock_logs', 'related_order_id', 'BIGINT NOT NULL AFTER `related_order_type`');
CALL wms_upgrade_add_column('stock_logs', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `related_order_id`');
CALL wms_upgrade_drop_organization_blind_uniques('stock_logs', '');
CALL wms_upgrade_ensure_index('stock_logs', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('stock_logs', 'idx_stock_logs_organization', 'INDEX', 'organization_id');
CALL wms_upgrade_ensure_index('stock_logs', 'idx_stock_logs_related_order', 'INDEX', 'related_order_type,related_order_id');
CALL wms_upgrade_ensure_index('stock_logs', 'idx_stock_logs_organization_material_movement', 'INDEX',
                              'organization_id,material_id,id,type,quantity');
CALL wms_upgrade_drop_replaced_index('stock_logs', 'idx_stock_logs_organization_material',
                                     'idx_stock_logs_organization_material_movement');

CALL wms_upgrade_ensure_innodb('inbound_orders');
CALL wms_upgrade_assign_organization('inbound_orders', 'AFTER `id`');
CALL wms_upgrade_add_column('inbound_orders', 'inbound_no', 'VARCHAR(32) NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('inbound_orders', 'warehouse_id', 'BIGINT NOT NULL AFTER `inbound_no`');
CALL wms_upgrade_add_column('inbound_orders', 'location_id', 'BIGINT NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('inbound_orders', 'inbound_date', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `location_id`');
CALL wms_upgrade_add_column('inbound_orders', 'operator', 'VARCHAR(50) NULL AFTER `inbound_date`');
CALL wms_upgrade_add_column('inbound_orders', 'handler', 'VARCHAR(100) NOT NULL DEFAULT '''' AFTER `operator`');
CALL wms_upgrade_add_column('inbound_orders', 'supplier', 'VARCHAR(255) NOT NULL DEFAULT '''' AFTER `handler`');
CALL wms_upgrade_add_column('inbound_orders', 'remark', 'VARCHAR(1000) NULL AFTER `supplier`');
CALL wms_upgrade_add_column('inbound_orders', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `remark`');
CALL wms_upgrade_add_column('inbound_orders', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('inbound_orders', '');
CALL wms_upgrade_ensure_index('inbound_orders', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('inbound_orders', 'idx_inbound_orders_organization', 'INDEX', 'organization_id');

CALL wms_upgrade_ensure_innodb('inbound_items');
CALL wms_upgrade_add_column('inbound_items', 'inbound_order_id', 'BIGINT NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('inbound_items', 'material_id', 'BIGINT NOT NULL AFTER `inbound_order_id`');
CALL wms_upgrade_add_column('inbound_items', 'quantity', 'INT NOT NULL AFTER `material_id`');
CALL wms_upgrade_add_column('inbound_items', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `quantity`');
CALL wms_upgrade_ensure_index('inbound_items', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('inbound_items', 'idx_inbound_items_order', 'INDEX', 'inbound_order_id');
CALL wms_upgrade_ensure_index('inbound_items', 'idx_inbound_items_material', 'INDEX', 'material_id');
CALL wms_upgrade_ensure_foreign_key('inbound_items', 'fk_inbound_items_order', 'inbound_order_id', 'inbound_orders', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('inbound_items', 'fk_inbound_items_material', 'material_id', 'materials', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('outbound_orders');
CALL wms_upgrade_assign_organization('outbound_orders', 'AFTER `id`');
CALL wms_upgrade_add_column('outbound_orders', 'outbound_no', 'VARCHAR(32) NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('outbound_orders', 'warehouse_id', 'BIGINT NOT NULL AFTER `outbound_no`');
CALL wms_upgrade_add_column('outbound_orders', 'location_id', 'BIGINT NOT NULL AFTER `warehouse_id`');
CALL wms_upgrade_add_column('outbound_orders', 'outbound_date', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `location_id`');
CALL wms_upgrade_add_column('outbound_orders', 'operator', 'VARCHAR(50) NULL AFTER `outbound_date`');
CALL wms_upgrade_add_column('outbound_orders', 'handler', 'VARCHAR(100) NOT NULL DEFAULT '''' AFTER `operator`');
CALL wms_upgrade_add_column('outbound_orders', 'receiver', 'VARCHAR(255) NOT NULL DEFAULT '''' AFTER `handler`');
CALL wms_upgrade_add_column('outbound_orders', 'remark', 'VARCHAR(1000) NULL AFTER `receiver`');
CALL wms_upgrade_add_column('outbound_orders', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `remark`');
CALL wms_upgrade_add_column('outbound_orders', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('outbound_orders', '');
CALL wms_upgrade_ensure_index('outbound_orders', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('outbound_orders', 'idx_outbound_orders_organization', 'INDEX', 'organization_id');

CALL wms_upgrade_ensure_innodb('outbound_items');
CALL wms_upgrade_add_column('outbound_items', 'outbound_order_id', 'BIGINT NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('outbound_items', 'material_id', 'BIGINT NOT NULL AFTER `outbound_order_id`');
CALL wms_upgrade_add_column('outbound_items', 'quantity', 'INT NOT NULL AFTER `material_id`');
CALL wms_upgrade_add_column('outbound_items', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `quantity`');
CALL wms_upgrade_ensure_index('outbound_items', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('outbound_items', 'idx_outbound_items_order', 'INDEX', 'outbound_order_id');
CALL wms_upgrade_ensure_index('outbound_items', 'idx_outbound_items_material', 'INDEX', 'material_id');
CALL wms_upgrade_ensure_foreign_key('outbound_items', 'fk_outbound_items_order', 'outbound_order_id', 'outbound_orders', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('outbound_items', 'fk_outbound_items_material', 'material_id', 'materials', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('material_applications');
CALL wms_upgrade_assign_organization('material_applications', 'AFTER `id`');
CALL wms_upgrade_add_column('material_applications', 'user_id', 'BIGINT NOT NULL AFTER `organization_id`');
CALL wms_upgrade_add_column('material_applications', 'purpose', 'VARCHAR(1000) NOT NULL DEFAULT '''' AFTER `user_id`');
CALL wms_upgrade_add_column('material_applications', 'status', 'VARCHAR(20) NOT NULL DEFAULT ''pending'' AFTER `purpose`');
CALL wms_upgrade_add_column('material_applications', 'rejection_reason', 'VARCHAR(500) NOT NULL DEFAULT '''' AFTER `status`');
CALL wms_upgrade_add_column('material_applications', 'approved_by', 'BIGINT NOT NULL DEFAULT 0 AFTER `rejection_reason`');
CALL wms_upgrade_add_column('material_applications', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `approved_by`');
CALL wms_upgrade_add_column('material_applications', 'updated_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP AFTER `created_at`');
CALL wms_upgrade_drop_organization_blind_uniques('material_applications', '');
CALL wms_upgrade_ensure_index('material_applications', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('material_applications', 'idx_material_applications_organization_status', 'INDEX', 'organization_id,status,created_at');
CALL wms_upgrade_ensure_index('material_applications', 'idx_material_applications_organization_user', 'INDEX', 'organization_id,user_id');
CALL wms_upgrade_ensure_index('material_applications', 'idx_material_applications_user', 'INDEX', 'user_id');
CALL wms_upgrade_ensure_foreign_key('material_applications', 'fk_material_applications_user', 'user_id', 'users', 'id', 'RESTRICT');

CALL wms_upgrade_ensure_innodb('application_items');
CALL wms_upgrade_add_column('application_items', 'application_id', 'BIGINT NOT NULL AFTER `id`');
CALL wms_upgrade_add_column('application_items', 'material_id', 'BIGINT NOT NULL AFTER `application_id`');
CALL wms_upgrade_add_column('application_items', 'quantity', 'INT NOT NULL AFTER `material_id`');
CALL wms_upgrade_add_column('application_items', 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER `quantity`');
CALL wms_upgrade_ensure_index('application_items', 'PRIMARY', 'PRIMARY', 'id');
CALL wms_upgrade_ensure_index('application_items', 'idx_application_items_application', 'INDEX', 'application_id');
CALL wms_upgrade_ensure_index('application_items', 'idx_application_items_material', 'INDEX', 'material_id');
CALL wms_upgrade_ensure_foreign_key('application_items', 'fk_application_items_application', 'application_id', 'material_applications', 'id', 'CASCADE');
CALL wms_upgrade_ensure_foreign_key('application_items', 'fk_application_items_material', 'material_id', 'materials', 'id', 'RESTRICT');

-- Roles and the permission catalogue -----------------------------------------
-- Grants of existing roles are left as the administrators set them; a role
-- created here gets its default grants, and catalogue entries new to this
-- database go to the roles that have them by default.

SET @wms_upgrade_new_super_admin = NOT EXISTS (SELECT 1 FROM roles WHERE code = 'super_admin');
SET @wms_upgrade_new_warehouse_admin = NOT EXISTS (SELECT 1 FROM roles WHERE code = 'warehouse_admin');
SET @wms_upgrade_last_permission = (SELECT COALESCE(MAX(id), 0) FROM permissions);

INSERT INTO roles (code, name, enabled)
SELECT 'super_admin', '超级管理员', TRUE FROM DUAL WHERE @wms_upgrade_new_super_admin;
INSERT INTO roles (code, name, enabled)
SELECT 'warehouse_admin', '仓库管理员', TRUE FROM DUAL WHERE @wms_upgrade_new_warehouse_admin;

INSERT INTO permissions (code, name) SELECT 'material:read', '查看物料' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'material:read');
INSERT INTO permissions (code, name) SELECT 'material:write', '维护物料' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'material:write');
INSERT INTO permissions (code, name) SELECT 'material:obsolete', '作废与恢复物料' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'material:obsolete');
INSERT INTO permissions (code, name) SELECT 'material_log:read', '查看物料变更记录' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'material_log:read');
INSERT INTO permissions (code, name) SELECT 'inbound:read', '查看入库单' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'inbound:read');
INSERT INTO permissions (code, name) SELECT 'inbound:write', '办理入库' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'inbound:write');
INSERT INTO permissions (code, name) SELECT 'outbound:read', '查看出库单' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'outbound:read');
INSERT INTO permissions (code, name) SELECT 'outbound:write', '办理出库' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'outbound:write');
INSERT INTO permissions (code, name) SELECT 'stock:read', '查看库存' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'stock:read');
INSERT INTO permissions (code, name) SELECT 'stock:warning', '设置库存预警' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'stock:warning');
INSERT INTO permissions (code, name) SELECT 'application:read', '查看物料申请' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'application:read');
INSERT INTO permissions (code, name) SELECT 'application:write', '提交物料申请' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'application:write');
INSERT INTO permissions (code, name) SELECT 'application:approve', '审批物料申请' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'application:approve');
INSERT INTO permissions (code, name) SELECT 'master_data:read', '查看基础资料' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'master_data:read');
INSERT INTO permissions (code, name) SELECT 'master_data:write', '维护基础资料' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'master_data:write');
INSERT INTO permissions (code, name) SELECT 'partner:read', '查看往来单位' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'partner:read');
INSERT INTO permissions (code, name) SELECT 'partner:write', '维护往来单位' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'partner:write');
INSERT INTO permissions (code, name) SELECT 'warehouse:write', '维护仓库与库位' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'warehouse:write');
INSERT INTO permissions (code, name) SELECT 'upload:write', '上传图片' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'upload:write');
INSERT INTO permissions (code, name) SELECT 'user:manage', '管理用户' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'user:manage');
INSERT INTO permissions (code, name) SELECT 'organization:manage', '管理公司' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'organization:manage');
INSERT INTO permissions (code, name) SELECT 'role:manage', '管理角色与权限' FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE code = 'role:manage');

INSERT INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r CROSS JOIN permissions p
WHERE r.code = 'super_admin'
  AND (@wms_upgrade_new_super_admin OR p.id > @wms_upgrade_last_permission)
  AND NOT EXISTS (SELECT 1 FROM role_permissions rp WHERE rp.role_id = r.id AND rp.permission_id = p.id);

INSERT INTO role_permissions (role_id, permission_id)
SELECT r.id, p.id FROM roles r JOIN permissions p ON p.code IN (
  'material:read', 'material:write', 'material:obsolete', 'material_log:read',
  'inbound:read', 'inbound:write', 'outbound:read', 'outbound:write',
  'stock:read', 'stock:warning', 'application:read', 'application:write',
  'master_data:read', 'partner:read', 'upload:write')
WHERE r.code = 'warehouse_admin'
  AND (@wms_upgrade_new_warehouse_admin OR p.id > @wms_upgrade_last_permission)
  AND NOT EXISTS (SELECT 1 FROM role_permissions rp WHERE rp.role_id = r.id AND rp.permission_id = p.id);

-- Before the isolation every user saw all data: keep that for the data now
-- placed in the new default organization.
INSERT INTO user_organizations (user_id, organization_id, is_default)
SELECT u.id, @wms_upgrade_organization, TRUE FROM users u
WHERE @wms_upgrade_organization_created
  AND NOT EXISTS (SELECT 1 FROM user_organizations g WHERE g.user_id = u.id);

SET FOREIGN_KEY_CHECKS = @wms_upgrade_fk_checks;

DROP PROCEDURE wms_upgrade_exec;
DROP PROCEDURE wms_upgrade_warn;
DROP PROCEDURE wms_upgrade_ensure_innodb;
DROP PROCEDURE wms_upgrade_add_column;
DROP PROCEDURE wms_upgrade_default_organization;
DROP PROCEDURE wms_upgrade_assign_organization;
DROP PROCEDURE wms_upgrade_drop_organization_blind_uniques;
DROP PROCEDURE wms_upgrade_ensure_index;
DROP PROCEDURE wms_upgrade_drop_replaced_index;
DROP PROCEDURE wms_upgrade_ensure_foreign_key;
