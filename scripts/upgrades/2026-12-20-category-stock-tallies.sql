-- Adds stock_category_tallies, the stock on hand per category that the
-- writers of balances keep for the dashboard, and fills it from the
-- balances. Run after the earlier scripts of this directory, with the
-- server stopped (the tallies are summed from the balances as they are);
-- safe to run again.
--
--   mariadb -u USER -p DATABASE < scripts/upgrades/2026-12-20-category-stock-tallies.sql
--
-- Runs on MariaDB >= 10.6 and MySQL 8.

SET NAMES utf8mb4;

DROP PROCEDURE IF EXISTS wms_upgrade_add_column;
DROP PROCEDURE IF EXISTS wms_upgrade_category_stock_tallies;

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

CREATE PROCEDURE wms_upgrade_category_stock_tallies()
BEGIN
  CREATE TABLE IF NOT EXISTS stock_category_tallies (
    organization_id BIGINT NOT NULL
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('stock_category_tallies', 'category_id', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_category_tallies', 'slot', 'TINYINT NOT NULL');
  CALL wms_upgrade_add_column('stock_category_tallies', 'on_hand', 'DECIMAL(30,6) NOT NULL');
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = 'stock_category_tallies'
                   AND index_name = 'PRIMARY') THEN
    ALTER TABLE stock_category_tallies ADD PRIMARY KEY (organization_id, category_id, slot);
  END IF;

  -- An empty tally beside balances is one this script has not filled yet.
  IF NOT EXISTS (SELECT 1 FROM stock_category_tallies) THEN
    INSERT INTO stock_category_tallies (organization_id, category_id, slot, on_hand)
      SELECT ib.organization_id, IFNULL(m.category_id, 0), 0, SUM(ib.on_hand)
      FROM inventory_balances ib
      JOIN materials m ON m.id = ib.material_id AND m.organization_id = ib.organization_id
      WHERE m.status <> 'obsolete'
      GROUP BY ib.organization_id, IFNULL(m.category_id, 0);
  END IF;
END//

DELIMITER ;

CALL wms_upgrade_category_stock_tallies();
DROP PROCEDURE wms_upgrade_category_stock_tallies;
DROP PROCEDURE wms_upgrade_add_column;
