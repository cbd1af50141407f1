# Sourced by the soak's and the cluster benchmark's scripts once `client`
# (the database client command), `db_name`, `work`, `materials` and
# `members` are set.

# One organization with a warehouse, `materials` materials with opening
# balances and warning rules, and the table soak_opening that ledger.sql
# checks against. Sets `organization` and `role`; the material ids go to
# $work/materials. Rows are told apart by their code's number, not by their
# ids: ids need not be consecutive (a Galera cluster interleaves them).
seed_soak_organization() {
  "${client[@]}" "$db_name" >/dev/null <<SQL
INSERT INTO organizations (code, name) VALUES ('SOAK', '压测公司');
SET @org = LAST_INSERT_ID();
INSERT INTO warehouses (organization_id, code, name) VALUES (@org, 'W1', '主仓');
SET @warehouse = LAST_INSERT_ID();
INSERT INTO warehouse_locations (warehouse_id, code, name) VALUES (@warehouse, 'L1', '货架');
SET @location = LAST_INSERT_ID();
INSERT INTO material_categories (organization_id, code, name) VALUES (@org, 'RAW', '原料');
SET @category = LAST_INSERT_ID();
INSERT INTO materials (organization_id, material_code, name, spec, category_id, unit, status, version)
  SELECT @org, CONCAT('SM', LPAD(seq, 5, '0')), CONCAT('物料 ', seq), 'M8 x 30', @category,
         'pcs', 'active', 1
  FROM seq_1_to_$materials;
CREATE TEMPORARY TABLE soak_numbers (PRIMARY KEY (id)) AS
  SELECT id, CAST(SUBSTRING(material_code, 3) AS UNSIGNED) AS n FROM materials
  WHERE organization_id = @org;
-- Opening balances of 0 to 50; a tenth of the materials have none yet.
INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand)
  SELECT @org, @warehouse, @location, id, n * 7 % 51 FROM soak_numbers WHERE n % 10 <> 0;
INSERT INTO stock_category_tallies (organization_id, category_id, slot, on_hand)
  SELECT @org, @category, 0, SUM(on_hand) FROM inventory_balances WHERE organization_id = @org;
INSERT INTO stock_warning_rules (organization_id, warehouse_id, material_id, minimum_available)
  SELECT @org, @warehouse, id, 30 FROM soak_numbers WHERE n % 3 = 0;
CREATE TABLE soak_opening (PRIMARY KEY (organization_id, warehouse_id, location_id, material_id)) AS
  SELECT organization_id, warehouse_id, location_id, material_id, on_hand FROM inventory_balances;
SQL
  organization=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM organizations WHERE code = 'SOAK'")
  role=$("${client[@]}" -N -B "$db_name" -e "SELECT id FROM roles WHERE code = 'warehouse_admin'")
  "${client[@]}" -N -B "$db_name" -e "SELECT id FROM materials WHERE organization_id = $organization" \
    >"$work/materials"
}

# `members` warehouse administrators of the organization, created and
# signed in through the server on port $1 with the administrator's token
# $2; their tokens go to $work/members.
create_soak_members() {
  local port=$1 token=$2 i password
  for i in $(seq "$members"); do
    password=$(openssl rand -hex 12)
    curl -sf "http://127.0.0.1:$port/api/users" -H 'Content-Type: application/json' \
      -H "Authorization: Bearer $token" -d "{\"username\":\"soak$i\",
      \"password\":\"$password\",\"role_ids\":[$role],\"organization_ids\":[$organization],
      \"default_organization_id\":$organization}" >/dev/null
    curl -sf "http://127.0.0.1:$port/api/auth/login" -H 'Content-Type: application/json' \
      -d "{\"username\":\"soak$i\",\"password\":\"$password\"}" |
      python3 -c 'import json, sys; print(json.load(sys.stdin)["data"]["token"])'
  done >"$work/members"
}
