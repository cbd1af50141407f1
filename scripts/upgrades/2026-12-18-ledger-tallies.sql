-- Adds the ledger tallies (stock_log_blocks, stock_log_material_blocks,
-- stock_log_quarters) and fills them from the stock logs, and adds the index
-- of the dashboard's daily movement sums for other clocks. Run after the
-- earlier scripts of this directory, with the server stopped (the tallies
-- are counted from the logs as they are); safe to run again.
--
--   mariadb -u USER -p DATABASE < scripts/upgrades/2026-12-18-ledger-tallies.sql
--
-- Runs on MariaDB >= 10.6 and MySQL 8.

SET NAMES utf8mb4;

DROP PROCEDURE IF EXISTS wms_upgrade_add_column;
DROP PROCEDURE IF EXISTS wms_upgrade_ledger_tallies;

DELIMITER //

CREATE PROCEDURE wms_upgrade_add_column(IN tbl VARCHAR(64), IN name VARCHAR(64),
                                        IN definition VARCHAR(255))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = DATABASE() AND table_name = tbl
                   AND column_name = name) THEN
    SET @wms_upgrade_sql = CONCAT('ALTER TABLE `', tbl, '` ADD COLUMN `', name, '` ', definition);
    PREPARE wms_upgrade_statement FROM @wms_upgrade_sql;
    EXECUTE wms_upgrade_statement;
    DEALLOCATE PREPARE wms_upgrade_statement;
  END IF;
END//

CREATE PROCEDURE wms_upgrade_ledger_tallies()
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'stock_logs'
                   AND index_name = 'idx_stock_logs_organization_created') THEN
    ALTER TABLE stock_logs
      ADD KEY idx_stock_logs_organization_created (organization_id, created_at, type, quantity);
  END IF;

  CREATE TABLE IF NOT EXISTS stock_log_blocks (
    organization_id BIGINT NOT NULL
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('stock_log_blocks', 'block', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_blocks', 'slot', 'TINYINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_blocks', 'log_count', 'BIGINT NOT NULL');
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'stock_log_blocks'
                   AND index_name = 'PRIMARY') THEN
    ALTER TABLE stock_log_blocks ADD PRIMARY KEY (organization_id, block, slot);
  END IF;

  CREATE TABLE IF NOT EXISTS stock_log_material_blocks (
    organization_id BIGINT NOT NULL
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('stock_log_material_blocks', 'material_id', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_material_blocks', 'block', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_material_blocks', 'log_count', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_material_blocks', 'net_quantity', 'BIGINT NOT NULL');
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'stock_log_material_blocks'
                   AND index_name = 'PRIMARY') THEN
    ALTER TABLE stock_log_material_blocks ADD PRIMARY KEY (organization_id, material_id, block);
  END IF;

  CREATE TABLE IF NOT EXISTS stock_log_quarters (
    organization_id BIGINT NOT NULL
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('stock_log_quarters', 'quarter', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_quarters', 'slot', 'TINYINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_quarters', 'inbound', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_log_quarters', 'outbound', 'BIGINT NOT NULL');
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'stock_log_quarters'
                   AND index_name = 'PRIMARY') THEN
    ALTER TABLE stock_log_quarters ADD PRIMARY KEY (organization_id, quarter, slot);
  END IF;

  -- Empty tallies beside logs are tallies this script has not filled yet.
  IF NOT EXISTS (SELECT 1 FROM stock_log_blocks) THEN
    INSERT INTO stock_log_blocks (organization_id, block, slot, log_count)
      SELECT organization_id, id DIV 16384, 0, COUNT(*) FROM stock_logs
      GROUP BY organization_id, id DIV 16384;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM stock_log_material_blocks) THEN
    INSERT INTO stock_log_material_blocks (organization_id, material_id, block, log_count,
                                           net_quantity)
      SELECT organization_id, material_id, id DIV 65536, COUNT(*),
             SUM(CASE WHEN type = 'in' THEN quantity ELSE -quantity END)
      FROM stock_logs GROUP BY organization_id, material_id, id DIV 65536;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM stock_log_quarters) THEN
    INSERT INTO stock_log_quarters (organization_id, quarter, slot, inbound, outbound)
      SELECT organization_id, FLOOR(TIMESTAMPDIFF(MINUTE, '1970-01-01', created_at) / 15) AS q,
             0, SUM(CASE WHEN type = 'in' THEN quantity ELSE 0 END),
             SUM(CASE WHEN type = 'in' THEN 0 ELSE quantity END)
      FROM stock_logs GROUP BY organization_id, q;
  END IF;
END//

DELIMITER ;

CALL wms_upgrade_ledger_tallies();
DROP PROCEDURE wms_upgrade_ledger_tallies;
DROP PROCEDURE wms_upgrade_add_column;
