-- The ledger after a soak: every balance equals its opening balance (the
-- table soak_opening, taken before the first request) plus the signed sum
-- of its stock logs, none is negative, and every order and approved
-- application has exactly its lines in the ledger.
WITH logged AS (
  SELECT organization_id, warehouse_id, location_id, material_id,
         SUM(CASE WHEN type = 'in' THEN quantity ELSE -quantity END) AS net
  FROM stock_logs
  GROUP BY organization_id, warehouse_id, location_id, material_id
), scopes AS (
  SELECT organization_id, warehouse_id, location_id, material_id FROM inventory_balances
  UNION
  SELECT organization_id, warehouse_id, location_id, material_id FROM logged
), checked AS (
  SELECT s.material_id, COALESCE(b.on_hand, 0) AS on_hand,
         COALESCE(o.on_hand, 0) + COALESCE(l.net, 0) AS expected
  FROM scopes s
  LEFT JOIN inventory_balances b ON b.organization_id = s.organization_id
    AND b.warehouse_id = s.warehouse_id AND b.location_id = s.location_id
    AND b.material_id = s.material_id
  LEFT JOIN soak_opening o ON o.organization_id = s.organization_id
    AND o.warehouse_id = s.warehouse_id AND o.location_id = s.location_id
    AND o.material_id = s.material_id
  LEFT JOIN logged l ON l.organization_id = s.organization_id
    AND l.warehouse_id = s.warehouse_id AND l.location_id = s.location_id
    AND l.material_id = s.material_id
)
SELECT 'balances' AS checked_what, COUNT(*) AS rows_checked,
       SUM(on_hand <> expected) AS off_the_ledger, SUM(on_hand < 0) AS negative,
       SUM(on_hand) AS units_on_hand
FROM checked;

SELECT 'inbound orders' AS checked_what, COUNT(*) AS orders,
       SUM(lines_total <> logged_total) AS incomplete, SUM(logged_total) AS units_logged
FROM (
  SELECT o.id,
    (SELECT COALESCE(SUM(quantity), 0) FROM inbound_items WHERE inbound_order_id = o.id) AS lines_total,
    (SELECT COALESCE(SUM(quantity), 0) FROM stock_logs WHERE type = 'in'
       AND related_order_type = 'inbound' AND related_order_id = o.id) AS logged_total
  FROM inbound_orders o
) per_order;

-- Approvals write their outbound order with the application as the logs'
-- related order, so outbound lines are matched to out logs by material.
SELECT 'outbound lines by material' AS checked_what, COUNT(*) AS materials,
       SUM(COALESCE(i.issued, 0) <> COALESCE(l.logged, 0)) AS incomplete,
       SUM(l.logged) AS units_logged
FROM (SELECT material_id, SUM(quantity) AS issued FROM outbound_items GROUP BY material_id) i
LEFT JOIN (SELECT material_id, SUM(quantity) AS logged FROM stock_logs WHERE type = 'out'
           GROUP BY material_id) l USING (material_id);

SELECT 'applications' AS checked_what, status, COUNT(*) AS applications,
       SUM(lines_total <> logged_total) AS ledger_disagrees
FROM (
  SELECT a.id, a.status,
    CASE WHEN a.status = 'approved' THEN
      (SELECT COALESCE(SUM(quantity), 0) FROM application_items WHERE application_id = a.id)
    ELSE 0 END AS lines_total,
    (SELECT COALESCE(SUM(quantity), 0) FROM stock_logs WHERE type = 'out'
       AND related_order_type = 'application' AND related_order_id = a.id) AS logged_total
  FROM material_applications a
) per_application
GROUP BY status;
