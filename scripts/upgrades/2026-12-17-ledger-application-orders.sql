-- Links the outbound orders that approvals with automatic issue made to their
-- requests, and adds the table of idempotency keys. Run after the earlier
-- scripts of this directory; safe to run again.
--
--   mariadb -u USER -p DATABASE < scripts/upgrades/2026-12-17-ledger-application-orders.sql
--
-- An approval's issue is recorded in the ledger under the request, so a change
-- or deletion of its order must find the request to keep the ledger whole.
-- Existing orders are linked when exactly one order fits one request: same
-- organization, the requester as receiver, made at most 2 s before the
-- request's first ledger line, and lines equal to the request's ledger lines
-- (an order changed since then no longer matches and stays unlinked; its
-- ledger was already off by the request's lines). Orders that fit several
-- requests, or requests several orders, are left unlinked and reported in an
-- upgrade_warning row.
--
-- Runs on MariaDB >= 10.6 and MySQL 8.

SET NAMES utf8mb4;

DROP PROCEDURE IF EXISTS wms_upgrade_link_application_orders;

DELIMITER //

CREATE PROCEDURE wms_upgrade_link_application_orders()
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = DATABASE() AND table_name = 'outbound_orders'
                   AND column_name = 'application_id') THEN
    ALTER TABLE outbound_orders ADD COLUMN application_id BIGINT NULL AFTER remark;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'outbound_orders'
                   AND index_name = 'idx_outbound_orders_application') THEN
    ALTER TABLE outbound_orders ADD KEY idx_outbound_orders_application (application_id);
  END IF;

  DROP TABLE IF EXISTS wms_upgrade_issued_orders;
  CREATE TABLE wms_upgrade_issued_orders ENGINE=InnoDB AS
  SELECT o.id AS order_id, issued.application_id
  FROM (SELECT a.id AS application_id, a.organization_id, u.username AS requester,
               MIN(l.created_at) AS issued_at,
               GROUP_CONCAT(l.material_id, ':', l.quantity
                            ORDER BY l.material_id, l.quantity) AS issued_lines
        FROM material_applications a
        JOIN users u ON u.id = a.user_id
        JOIN stock_logs l ON l.organization_id = a.organization_id
                         AND l.related_order_type = 'application' AND l.related_order_id = a.id
        WHERE a.status = 'approved'
        GROUP BY a.id, a.organization_id, u.username) issued
  JOIN outbound_orders o ON o.organization_id = issued.organization_id
                        AND o.receiver = issued.requester
                        AND o.created_at BETWEEN issued.issued_at - INTERVAL 2 SECOND
                                             AND issued.issued_at
  WHERE o.application_id IS NULL
    AND NOT EXISTS (SELECT 1 FROM outbound_orders linked
                    WHERE linked.application_id = issued.application_id)
    AND issued.issued_lines = (SELECT GROUP_CONCAT(i.material_id, ':', i.quantity
                                                   ORDER BY i.material_id, i.quantity)
                               FROM outbound_items i WHERE i.outbound_order_id = o.id);

  DROP TABLE IF EXISTS wms_upgrade_ambiguous_orders;
  CREATE TABLE wms_upgrade_ambiguous_orders ENGINE=InnoDB AS
  SELECT order_id, application_id FROM wms_upgrade_issued_orders c
  WHERE c.order_id IN (SELECT order_id FROM wms_upgrade_issued_orders
                       GROUP BY order_id HAVING COUNT(*) > 1)
     OR c.application_id IN (SELECT application_id FROM wms_upgrade_issued_orders
                             GROUP BY application_id HAVING COUNT(*) > 1);

  UPDATE outbound_orders o
  JOIN wms_upgrade_issued_orders c ON c.order_id = o.id
  SET o.application_id = c.application_id
  WHERE NOT EXISTS (SELECT 1 FROM wms_upgrade_ambiguous_orders x WHERE x.order_id = c.order_id
                                                                    OR x.application_id = c.application_id);

  IF EXISTS (SELECT 1 FROM wms_upgrade_ambiguous_orders) THEN
    SELECT CONCAT('outbound orders ',
                  (SELECT GROUP_CONCAT(DISTINCT order_id ORDER BY order_id) FROM wms_upgrade_ambiguous_orders),
                  ' fit more than one approved request (or share one); link them by hand: ',
                  'UPDATE outbound_orders SET application_id = <request id> WHERE id = <order id>')
      AS upgrade_warning;
  END IF;
  DROP TABLE wms_upgrade_issued_orders;
  DROP TABLE wms_upgrade_ambiguous_orders;
END//

DELIMITER ;

CALL wms_upgrade_link_application_orders();
DROP PROCEDURE wms_upgrade_link_application_orders;

-- Created whole, or completed column by column and key by key where a
-- partial table is there.
CREATE TABLE IF NOT EXISTS idempotency_keys (
  id BIGINT NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

DROP PROCEDURE IF EXISTS wms_upgrade_complete_idempotency_keys;

DELIMITER //

CREATE PROCEDURE wms_upgrade_complete_idempotency_keys()
BEGIN
  DECLARE done BOOLEAN DEFAULT FALSE;
  DECLARE name VARCHAR(64);
  DECLARE definition TEXT;
  DECLARE wanted CURSOR FOR
    SELECT w.name, w.definition FROM (
      SELECT 1 AS position, 'organization_id' AS name, 'BIGINT NOT NULL' AS definition
      UNION ALL SELECT 2, 'user_id', 'BIGINT NOT NULL'
      UNION ALL SELECT 3, 'idempotency_key', 'VARCHAR(255) CHARACTER SET ascii COLLATE ascii_bin NOT NULL'
      UNION ALL SELECT 4, 'fingerprint', 'BINARY(32) NOT NULL'
      UNION ALL SELECT 5, 'status', 'SMALLINT NOT NULL DEFAULT 0'
      UNION ALL SELECT 6, 'body', 'MEDIUMBLOB NULL'
      UNION ALL SELECT 7, 'created_at', 'DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP') w
    WHERE NOT EXISTS (SELECT 1 FROM information_schema.columns c
                      WHERE c.table_schema = DATABASE() AND c.table_name = 'idempotency_keys'
                        AND c.column_name = w.name)
    ORDER BY w.position;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = TRUE;
  OPEN wanted;
  add_columns: LOOP
    FETCH wanted INTO name, definition;
    IF done THEN LEAVE add_columns; END IF;
    SET @wms_upgrade_sql = CONCAT('ALTER TABLE idempotency_keys ADD COLUMN `', name, '` ', definition);
    PREPARE wms_upgrade_statement FROM @wms_upgrade_sql;
    EXECUTE wms_upgrade_statement;
    DEALLOCATE PREPARE wms_upgrade_statement;
  END LOOP;
  CLOSE wanted;
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'idempotency_keys'
                   AND index_name = 'uk_idempotency_keys_owner_key') THEN
    ALTER TABLE idempotency_keys
      ADD UNIQUE KEY uk_idempotency_keys_owner_key (organization_id, user_id, idempotency_key);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'idempotency_keys'
                   AND index_name = 'idx_idempotency_keys_organization_created') THEN
    ALTER TABLE idempotency_keys
      ADD KEY idx_idempotency_keys_organization_created (organization_id, created_at);
  END IF;
END//

DELIMITER ;

CALL wms_upgrade_complete_idempotency_keys();
DROP PROCEDURE wms_upgrade_complete_idempotency_keys;
