-- The organization the API benchmarks act in (code BENCH): a warehouse with
-- its location, 20 units and 10,000 materials.
INSERT INTO organizations (code, name) VALUES ('BENCH', '基准公司');
SET @org = LAST_INSERT_ID();
INSERT INTO warehouses (organization_id, code, name) VALUES (@org, 'W1', '主仓');
INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (LAST_INSERT_ID(), 'L1', '货架');
INSERT INTO units (organization_id, code, name) SELECT @org, CONCAT('U', seq), CONCAT('单位', seq)
  FROM seq_1_to_20;
INSERT INTO material_categories (organization_id, code, name) VALUES (@org, 'RAW', '原料');
INSERT INTO material_categories (organization_id, code, name, parent_id)
  VALUES (@org, 'STEEL', '钢材', LAST_INSERT_ID());
SET @category = LAST_INSERT_ID();
INSERT INTO materials (organization_id, material_code, name, spec, category_id, unit, status, version)
  SELECT @org, CONCAT('BM', LPAD(seq, 5, '0')), CONCAT('六角螺栓 ', seq), 'M8 x 30', @category,
         'pcs', 'active', 1
  FROM seq_1_to_10000;
ANALYZE TABLE materials, units;
