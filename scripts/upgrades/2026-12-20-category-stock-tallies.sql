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

CREATE TABLE IF NOT EXISTS stock_category_tallies (
  organization_id BIGINT NOT NULL,
  category_id BIGINT NOT NULL,
  slot TINYINT NOT NULL,
  on_hand DECIMAL(30,6) NOT NULL,
  PRIMARY KEY (organization_id, category_id, slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- An empty tally beside balances is one this script has not filled yet.
INSERT INTO stock_category_tallies (organization_id, category_id, slot, on_hand)
  SELECT ib.organization_id, IFNULL(m.category_id, 0), 0, SUM(ib.on_hand)
  FROM inventory_balances ib
  JOIN materials m ON m.id = ib.material_id AND m.organization_id = ib.organization_id
  WHERE m.status <> 'obsolete'
    AND NOT EXISTS (SELECT 1 FROM stock_category_tallies)
  GROUP BY ib.organization_id, IFNULL(m.category_id, 0);
