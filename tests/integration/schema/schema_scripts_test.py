#!/usr/bin/env python3
"""Loads scripts/init.sql and the upgrade scripts into a real MariaDB.

Needs the test server of `make test` (WMS_TEST_DB_PORT); without it the test
reports itself skipped (exit status 77). Usage: schema_scripts_test.py SCRIPTS_DIR
"""

import functools
import os
import re
import subprocess
import sys
import unittest

SKIPPED = 77

# The server's own statement for the one table it creates itself.
SERVER_USERS_TABLE = (
    "CREATE TABLE IF NOT EXISTS users ("
    "id BIGINT AUTO_INCREMENT PRIMARY KEY, "
    "username VARCHAR(50) NOT NULL UNIQUE, "
    "password VARCHAR(255) NOT NULL, "
    "description VARCHAR(500) DEFAULT '', "
    "created_at DATETIME DEFAULT CURRENT_TIMESTAMP)"
)

EVERY_TABLE = {
    "users", "roles", "permissions", "role_permissions", "user_roles",
    "organizations", "user_organizations", "organization_audit_logs",
    "revoked_tokens", "material_categories", "units", "code_rules",
    "materials", "material_logs", "business_partners",
    "organization_partners", "warehouses", "warehouse_locations",
    "inventory_balances", "stock_warning_rules", "stock_logs",
    "inbound_orders", "inbound_items", "outbound_orders", "outbound_items",
    "material_applications", "application_items", "idempotency_keys",
    "stock_log_blocks", "stock_log_material_blocks", "stock_log_quarters",
    "stock_category_tallies",
    "login_failures", "websocket_tickets", "stock_events",
}

scripts_dir = ""
port = ""


class SqlError(Exception):
    pass


def client(database=None, *, sql=None, script=None, raw=False):
    """Runs SQL text or a script file; returns stdout (rows tab-separated)."""
    command = ["mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1",
               f"-P{port}", "-uroot", "--default-character-set=utf8mb4",
               "--batch"]
    if not raw:
        command.append("--skip-column-names")
    if sql is not None:
        command += ["-e", sql]
    if database:
        command.append(database)
    stdin = open(script, "rb") if script else subprocess.DEVNULL
    try:
        result = subprocess.run(command, stdin=stdin, capture_output=True,
                                text=True)
    finally:
        if script:
            stdin.close()
    if result.returncode != 0:
        raise SqlError(result.stderr.strip())
    return result.stdout


def rows(database, sql):
    return [tuple(line.split("\t"))
            for line in client(database, sql=sql).splitlines()]


def scalar(database, sql):
    return rows(database, sql)[0][0]


def tables(database):
    return [row[0] for row in rows(database, "SHOW TABLES")]


def show_create(database):
    statements = "".join(f"SHOW CREATE TABLE `{t}`;" for t in tables(database))
    return dict(line.split("\t", 1)
                for line in client(database, sql=statements).splitlines())


def grouped(database, sql):
    """Rows of `sql` (table name first) grouped by table."""
    result = {}
    for table, *rest in rows(database, sql):
        result.setdefault(table, []).append(tuple(rest))
    return result


def structure(database):
    """Columns in order, plus keys and foreign keys regardless of order."""
    schema = f"table_schema = '{database}'"
    columns = grouped(database, f"""
        SELECT table_name, column_name, column_type, is_nullable,
               IFNULL(column_default, '<none>'), extra, IFNULL(collation_name, '')
        FROM information_schema.columns WHERE {schema}
        ORDER BY table_name, ordinal_position""")
    keys = grouped(database, f"""
        SELECT table_name, index_name, non_unique,
               GROUP_CONCAT(column_name ORDER BY seq_in_index)
        FROM information_schema.statistics WHERE {schema}
        GROUP BY table_name, index_name, non_unique""")
    foreign_keys = grouped(database, f"""
        SELECT k.table_name, k.constraint_name, k.column_name,
               k.referenced_table_name, k.referenced_column_name, r.delete_rule
        FROM information_schema.key_column_usage k
        JOIN information_schema.referential_constraints r
          ON r.constraint_schema = k.table_schema
         AND r.constraint_name = k.constraint_name
         AND r.table_name = k.table_name
        WHERE k.{schema}""")
    options = grouped(database, f"""
        SELECT table_name, engine, table_collation
        FROM information_schema.tables WHERE {schema}""")
    return {t: (tuple(columns[t]), frozenset(keys.get(t, ())),
                frozenset(foreign_keys.get(t, ())), tuple(options[t]))
            for t in options}


def seeds(database):
    return (
        frozenset(rows(database, "SELECT code, name, enabled FROM roles")),
        frozenset(rows(database, "SELECT code, name FROM permissions")),
        frozenset(rows(database, """
            SELECT r.code, p.code FROM role_permissions rp
            JOIN roles r ON r.id = rp.role_id
            JOIN permissions p ON p.id = rp.permission_id""")),
    )


def checksums(database):
    names = ", ".join(f"`{t}`" for t in tables(database))
    return dict(rows(database, f"CHECKSUM TABLE {names}"))


def create_database(label, load_init):
    name = f"wms_schema_{os.getpid()}_{label}"
    client(sql=f"DROP DATABASE IF EXISTS `{name}`; CREATE DATABASE `{name}` "
           "CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
    if load_init:
        client(name, script=os.path.join(scripts_dir, "init.sql"))
    return name


# Loading the schema is most of this test's time; the tests that only read
# what init.sql makes share one load of it, which none of them changes.
@functools.cache
def reference():
    name = create_database("reference", load_init=True)
    unittest.addModuleCleanup(client, sql=f"DROP DATABASE IF EXISTS `{name}`")
    return name


@functools.cache
def reference_structure():
    return structure(reference())


class DatabaseTestCase(unittest.TestCase):
    """Each test that changes a database gets fresh ones, dropped afterwards."""

    def new_database(self, label, load_init=False):
        name = create_database(label, load_init)
        self.addCleanup(client, sql=f"DROP DATABASE IF EXISTS `{name}`")
        return name

    def upgrade(self, database):
        """Runs every upgrade script in name order; returns the warnings they
        reported."""
        upgrades = os.path.join(scripts_dir, "upgrades")
        warnings = []
        for name in sorted(os.listdir(upgrades)):
            output = client(database, raw=True,
                            script=os.path.join(upgrades, name))
            lines = output.splitlines()
            warnings += [lines[i + 1] for i, line in enumerate(lines)
                         if line == "upgrade_warning"]
        return warnings

    def assertRejected(self, database, sql, error):
        with self.assertRaises(SqlError) as raised:
            client(database, sql=sql)
        self.assertIn(error, str(raised.exception))


class InitScriptLayoutTest(DatabaseTestCase):

    def test_creates_every_table_as_innodb_utf8mb4(self):
        self.assertEqual(set(tables(reference())), EVERY_TABLE)
        options = rows(reference(), f"""
            SELECT DISTINCT engine, table_collation FROM information_schema.tables
            WHERE table_schema = '{reference()}'""")
        self.assertEqual(options, [("InnoDB", "utf8mb4_unicode_ci")])

    def test_users_table_is_the_one_the_server_would_create(self):
        server_made = self.new_database("server_users")
        client(server_made, sql=SERVER_USERS_TABLE)
        self.assertEqual(reference_structure()["users"],
                         structure(server_made)["users"])

    def test_roles_and_permissions_are_provided(self):
        self.assertEqual(
            rows(reference(), "SELECT code, name, enabled FROM roles ORDER BY id"),
            [("super_admin", "超级管理员", "1"), ("warehouse_admin", "仓库管理员", "1")])
        _, permissions, grants = seeds(reference())
        codes = {code for code, _ in permissions}
        self.assertEqual({p for r, p in grants if r == "super_admin"}, codes)
        warehouse = {p for r, p in grants if r == "warehouse_admin"}
        self.assertTrue({"material:read", "inbound:write", "outbound:write"} <= warehouse)
        self.assertFalse({"user:manage", "role:manage", "organization:manage"} & warehouse)


# Rows every init-schema test below builds on: two organizations, users,
# master data and one material in organization 1.
FIXTURE = """
INSERT INTO organizations (id, code, name) VALUES (1, 'A', '甲公司'), (2, 'B', '乙公司');
INSERT INTO users (id, username, password, description)
  VALUES (1, 'alice', 'x', ''), (2, 'bob', 'x', ''), (3, 'carol', 'x', '');
INSERT INTO user_roles (user_id, role_id)
  SELECT 2, id FROM roles WHERE code = 'warehouse_admin';
INSERT INTO user_organizations (user_id, organization_id, is_default) VALUES (2, 1, 1), (2, 2, 0);
INSERT INTO material_categories (id, organization_id, code, name, description, parent_id, status)
  VALUES (1, 1, 'C1', '原料', '', NULL, 'active'), (2, 1, 'C11', '钢材', '', 1, 'active'),
         (3, 2, 'C1', '原料', '', NULL, 'active');
INSERT INTO materials (id, organization_id, material_code, name, material_image, spec,
                       manufacturer_model, category_id, base_unit_id, unit, status, version)
  VALUES (1, 1, 'M-1', '螺栓', NULL, 'M8', NULL, 2, NULL, '个', 'active', 1);
INSERT INTO warehouses (id, organization_id, code, name, status)
  VALUES (1, 1, 'W1', '主仓', 'active'), (2, 2, 'W1', '主仓', 'active');
INSERT INTO warehouse_locations (id, warehouse_id, code, name, status)
  VALUES (1, 1, 'L1', '默认库位', 'active');
"""


class InitScriptTest(DatabaseTestCase):

    def setUp(self):
        self.db = self.new_database("init", load_init=True)
        client(self.db, sql=FIXTURE)

    def test_unique_keys_reject_duplicates_within_their_scope(self):
        # (what, duplicate that must fail, neighbour that must pass)
        cases = [
            ("material code per organization",
             "INSERT INTO materials (organization_id, material_code, name, spec, unit, status, version) "
             "VALUES (1, 'M-1', '另一个', '', '', 'active', 1)",
             "INSERT INTO materials (organization_id, material_code, name, spec, unit, status, version) "
             "VALUES (2, 'M-1', '螺栓', '', '', 'active', 1)"),
            ("one warehouse per organization",
             "INSERT INTO warehouses (organization_id, code, name, status) VALUES (1, 'W2', '二仓', 'active')",
             None),
            ("one location per warehouse",
             "INSERT INTO warehouse_locations (warehouse_id, code, name, status) VALUES (1, 'L2', '二号', 'active')",
             "INSERT INTO warehouse_locations (warehouse_id, code, name, status) VALUES (2, 'L1', '默认库位', 'active')"),
            ("category code per organization, whatever its case",
             "INSERT INTO material_categories (organization_id, code, name, description, status) "
             "VALUES (1, 'c11', '另一个', '', 'active')",
             "INSERT INTO material_categories (organization_id, code, name, description, status) "
             "VALUES (2, 'C11', '钢材', '', 'active')"),
            ("unit code per organization",
             "INSERT INTO units (organization_id, code, name, precision_scale, status) "
             "VALUES (1, 'PCS', '个', 0, 'active'), (1, 'PCS', '件', 0, 'active')",
             "INSERT INTO units (organization_id, code, name, precision_scale, status) "
             "VALUES (2, 'PCS', '个', 0, 'active')"),
            ("one code rule per category",
             "INSERT INTO code_rules (organization_id, category_id, prefix, sequence_length, next_sequence, status) "
             "VALUES (1, 2, 'GB', 4, 1, 'active'), (1, 2, 'GC', 4, 1, 'active')",
             "INSERT INTO code_rules (organization_id, category_id, prefix, sequence_length, next_sequence, status) "
             "VALUES (1, 1, 'YL', 4, 1, 'active')"),
            ("balance per organization, warehouse, location and material",
             "INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand) "
             "VALUES (1, 1, 1, 1, 5), (1, 1, 1, 1, 5)",
             "INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand) "
             "VALUES (1, 1, 2, 1, 5)"),
            ("warning rule per organization, warehouse and material",
             "INSERT INTO stock_warning_rules (organization_id, warehouse_id, material_id, minimum_available, enabled) "
             "VALUES (1, 1, 1, 3, 1), (1, 1, 1, 4, 1)",
             "INSERT INTO stock_warning_rules (organization_id, warehouse_id, material_id, minimum_available, enabled) "
             "VALUES (2, 1, 1, 3, 1)"),
            ("user name, whatever its case",
             "INSERT INTO users (username, password, description) VALUES ('ALICE', 'x', '')",
             None),
            ("revoked session id, compared exactly",
             "INSERT INTO revoked_tokens (jti, user_id, expires_at) VALUES "
             "('abcDEF', 1, '2030-01-01'), ('abcDEF', 1, '2030-01-01')",
             "INSERT INTO revoked_tokens (jti, user_id, expires_at) VALUES ('ABCdef', 1, '2030-01-01')"),
            ("role of a user",
             "INSERT INTO user_roles (user_id, role_id) SELECT 2, id FROM roles WHERE code = 'warehouse_admin'",
             None),
            ("membership of a user",
             "INSERT INTO user_organizations (user_id, organization_id, is_default) VALUES (2, 1, 0)",
             None),
            ("permission of a role",
             "INSERT INTO role_permissions (role_id, permission_id) "
             "SELECT r.id, p.id FROM roles r, permissions p WHERE r.code = 'super_admin' AND p.code = 'material:read'",
             None),
            ("organization code",
             "INSERT INTO organizations (code, name) VALUES ('A', '重复')",
             None),
            ("role code", "INSERT INTO roles (code, name, enabled) VALUES ('super_admin', 'x', 1)", None),
            ("permission code", "INSERT INTO permissions (code, name) VALUES ('material:read', 'x')", None),
        ]
        for what, duplicate, neighbour in cases:
            with self.subTest(what):
                self.assertRejected(self.db, duplicate, "Duplicate entry")
                if neighbour:
                    client(self.db, sql=neighbour)

    def test_defaults_fill_the_columns_the_server_never_writes(self):
        client(self.db, sql="""
            INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand)
              VALUES (1, 1, 1, 1, 12.5);
            INSERT INTO material_applications (organization_id, user_id, purpose, status)
              VALUES (1, 2, '维修', 'pending');
            INSERT INTO organizations (code, name) VALUES ('C', '丙公司');
            INSERT INTO users (username, password) VALUES ('dave', 'x');
            INSERT INTO inbound_orders (organization_id, warehouse_id, location_id, inbound_date,
                                        operator, handler, supplier, remark)
              VALUES (1, 1, 1, '2026-10-08 09:30:00', 'bob', 'bob', '供应商', '');
            INSERT INTO inbound_items (inbound_order_id, material_id, quantity) VALUES (LAST_INSERT_ID(), 1, 3);
            INSERT INTO material_logs (operation_type, material_id, old_value, new_value, operator, description)
              VALUES ('create', 1, NULL, '{}', 'bob', '新增物料：螺栓');
            INSERT INTO organization_audit_logs (actor_user_id, organization_id, action, old_value, new_value)
              VALUES (1, NULL, 'user.create', NULL, NULL);
            INSERT INTO stock_logs (organization_id, warehouse_id, location_id, material_id, type, quantity,
                                    related_order_type, related_order_id)
              VALUES (1, 1, 1, 1, 'in', 3, 'inbound', 1);
        """)
        cases = [
            ("SELECT on_hand, reserved, locked, in_transit, version, updated_at IS NOT NULL "
             "FROM inventory_balances", ("12.500000", "0.000000", "0.000000", "0.000000", "1", "1")),
            ("SELECT rejection_reason, approved_by, created_at IS NOT NULL, updated_at IS NOT NULL "
             "FROM material_applications", ("", "0", "1", "1")),
            ("SELECT status, default_timezone, created_at IS NOT NULL, updated_at IS NOT NULL "
             "FROM organizations WHERE code = 'C'", ("active", "Asia/Shanghai", "1", "1")),
            ("SELECT description, created_at IS NOT NULL FROM users WHERE username = 'dave'", ("", "1")),
            ("SELECT inbound_no IS NULL, created_at IS NOT NULL, updated_at IS NOT NULL FROM inbound_orders",
             ("1", "1", "1")),
            ("SELECT created_at IS NOT NULL FROM inbound_items", ("1",)),
            ("SELECT created_at IS NOT NULL FROM material_logs", ("1",)),
            ("SELECT created_at IS NOT NULL FROM organization_audit_logs", ("1",)),
            ("SELECT created_at IS NOT NULL FROM stock_logs", ("1",)),
            ("SELECT created_at IS NOT NULL, updated_at IS NOT NULL, version FROM materials", ("1", "1", "1")),
        ]
        for query, expected in cases:
            with self.subTest(query):
                self.assertEqual(rows(self.db, query), [expected])

    def test_deleting_parents(self):
        client(self.db, sql="""
            INSERT INTO inbound_orders (id, organization_id, warehouse_id, location_id, handler, supplier)
              VALUES (7, 1, 1, 1, 'bob', '供应商');
            INSERT INTO inbound_items (inbound_order_id, material_id, quantity) VALUES (7, 1, 2), (7, 1, 3);
            INSERT INTO outbound_orders (id, organization_id, warehouse_id, location_id, handler, receiver)
              VALUES (8, 1, 1, 1, 'bob', '车间');
            INSERT INTO outbound_items (outbound_order_id, material_id, quantity) VALUES (8, 1, 1);
            INSERT INTO material_applications (id, organization_id, user_id, purpose, status)
              VALUES (9, 1, 3, '维修', 'pending');
            INSERT INTO application_items (application_id, material_id, quantity) VALUES (9, 1, 1);
        """)

        client(self.db, sql="DELETE FROM users WHERE id = 2")
        for table in ("user_roles", "user_organizations"):
            with self.subTest(f"a deleted user's {table} rows go with it"):
                self.assertEqual(scalar(self.db, f"SELECT COUNT(*) FROM {table} WHERE user_id = 2"), "0")

        with self.subTest("a user who filed a request stays"):
            self.assertRejected(self.db, "DELETE FROM users WHERE id = 3", "foreign key constraint fails")
            self.assertEqual(scalar(self.db, "SELECT COUNT(*) FROM material_applications WHERE id = 9"), "1")

        for parent, child, key, parent_id in (
                ("inbound_orders", "inbound_items", "inbound_order_id", 7),
                ("outbound_orders", "outbound_items", "outbound_order_id", 8),
                ("material_applications", "application_items", "application_id", 9)):
            with self.subTest(f"deleting a row of {parent} deletes its {child}"):
                client(self.db, sql=f"DELETE FROM {parent} WHERE id = {parent_id}")
                self.assertEqual(scalar(self.db, f"SELECT COUNT(*) FROM {child} WHERE {key} = {parent_id}"), "0")

        with self.subTest("materials in use cannot be deleted"):
            client(self.db, sql="INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, "
                                "material_id, on_hand) VALUES (1, 1, 1, 1, 1)")
            self.assertRejected(self.db, "DELETE FROM materials WHERE id = 1", "foreign key constraint fails")



def strip(database):
    """Leaves every table of `database` empty with only its first column."""
    schema = f"table_schema = '{database}'"
    statements = [f"DELETE FROM `{t}`;" for t in tables(database)]
    statements += [f"ALTER TABLE `{table}` DROP FOREIGN KEY `{name}`;"
                   for table, name in rows(database, f"""
                       SELECT table_name, constraint_name
                       FROM information_schema.referential_constraints
                       WHERE constraint_schema = '{database}'""")]
    indexes = grouped(database, f"""
        SELECT DISTINCT table_name, index_name, COUNT(*)
        FROM information_schema.statistics WHERE {schema}
        GROUP BY table_name, index_name""")
    columns = grouped(database, f"""
        SELECT table_name, column_name FROM information_schema.columns
        WHERE {schema} AND ordinal_position > 1""")
    for table, table_columns in columns.items():
        # A column of a composite primary key cannot be dropped on its own.
        drops = [f"DROP PRIMARY KEY" if name == "PRIMARY" else f"DROP INDEX `{name}`"
                 for name, count in indexes.get(table, ())
                 if name != "PRIMARY" or count != "1"]
        drops += [f"DROP COLUMN `{column}`" for (column,) in table_columns]
        statements.append(f"ALTER TABLE `{table}` {', '.join(drops)};")
    client(database, sql="\n".join(statements))


# A database of the layout before organizations: no organization_id on
# materials and requests, material codes unique across the whole database,
# category and unit codes not unique at all, no revoked_tokens, a user_roles
# key that does not cascade, an index missing.
LEGACY = """
ALTER TABLE materials DROP INDEX uk_materials_organization_code,
  DROP INDEX idx_materials_organization_status, DROP INDEX idx_materials_organization_category,
  DROP COLUMN organization_id, ADD UNIQUE KEY material_code (material_code);
ALTER TABLE material_applications DROP INDEX idx_material_applications_organization_status,
  DROP INDEX idx_material_applications_organization_user, DROP COLUMN organization_id;
DROP TABLE revoked_tokens;
ALTER TABLE user_roles DROP FOREIGN KEY fk_user_roles_user;
ALTER TABLE user_roles ADD CONSTRAINT user_roles_ibfk_1 FOREIGN KEY (user_id) REFERENCES users (id);
ALTER TABLE stock_logs DROP INDEX idx_stock_logs_related_order;
ALTER TABLE material_categories DROP INDEX uk_material_categories_organization_code,
  ADD KEY idx_material_categories_organization_code (organization_id, code);
ALTER TABLE units DROP INDEX uk_units_organization_code, ADD KEY idx_units_organization_code (organization_id, code);
INSERT INTO users (id, username, password, description) VALUES (1, 'alice', 'x', ''), (2, 'bob', 'x', '');
INSERT INTO user_roles (user_id, role_id) SELECT 2, id FROM roles WHERE code = 'warehouse_admin';
INSERT INTO materials (id, material_code, name, spec, unit, status, version)
  VALUES (1, 'M-1', '螺栓', 'M8', '个', 'active', 3), (2, 'M-2', '螺母', '', '个', 'obsolete', 1);
INSERT INTO material_applications (id, user_id, purpose, status) VALUES (5, 1, '维修', 'approved');
INSERT INTO application_items (application_id, material_id, quantity) VALUES (5, 1, 2);
"""


class UpgradeScriptTest(DatabaseTestCase):

    def test_changes_nothing_on_a_current_database(self):
        db = self.new_database("current", load_init=True)
        client(db, sql=FIXTURE)
        before = (show_create(db), checksums(db))
        self.assertEqual(self.upgrade(db), [])
        self.assertEqual((show_create(db), checksums(db)), before)

    def test_builds_the_current_layout(self):
        empty = self.new_database("empty")
        stripped = self.new_database("stripped", load_init=True)
        strip(stripped)
        for database in (empty, stripped):
            with self.subTest(database):
                self.assertEqual(self.upgrade(database), [])
                self.assertEqual(structure(database), reference_structure())
                self.assertEqual(seeds(database), seeds(reference()))
                layout = show_create(database)
                self.assertEqual(self.upgrade(database), [])
                self.assertEqual(show_create(database), layout)

    def test_brings_a_legacy_database_up_without_losing_rows(self):
        # (organizations already there, code of the one that receives the rows)
        cases = [
            ([], "DEFAULT"),
            (["HQ", "BRANCH"], "HQ"),
            (["HQ", "DEFAULT"], "DEFAULT"),
        ]
        for existing, receiver in cases:
            with self.subTest(existing=existing):
                db = self.new_database("legacy", load_init=True)
                client(db, sql=LEGACY)
                for code in existing:
                    client(db, sql=f"INSERT INTO organizations (code, name) VALUES ('{code}', '{code}')")
                materials = rows(db, "SELECT id, material_code, name, spec, status, version FROM materials")
                requests = rows(db, "SELECT id, user_id, purpose, status FROM material_applications")

                self.assertEqual(self.upgrade(db), [])
                layout = show_create(db)
                self.assertEqual(self.upgrade(db), [])
                self.assertEqual(show_create(db), layout)
                self.assertEqual(structure(db), reference_structure())

                self.assertEqual(rows(db, "SELECT id, material_code, name, spec, status, version FROM materials"),
                                 materials)
                self.assertEqual(rows(db, "SELECT id, user_id, purpose, status FROM material_applications"),
                                 requests)
                self.assertEqual(scalar(db, "SELECT COUNT(*) FROM application_items"), "1")
                organization = scalar(db, f"SELECT id FROM organizations WHERE code = '{receiver}'")
                self.assertEqual(
                    rows(db, "SELECT DISTINCT organization_id FROM materials "
                             "UNION SELECT DISTINCT organization_id FROM material_applications"),
                    [(organization,)])
                self.assertEqual(scalar(db, "SELECT COUNT(*) FROM organizations"), str(max(len(existing), 1)))

                created = not existing
                self.assertEqual(rows(db, "SELECT user_id, organization_id, is_default FROM user_organizations "
                                          "ORDER BY user_id"),
                                 [("1", organization, "1"), ("2", organization, "1")] if created else [])
                if created:
                    self.assertEqual(scalar(db, f"SELECT name FROM organizations WHERE id = {organization}"),
                                     "默认公司")

                # Codes are unique per organization now, and users' roles cascade.
                other = scalar(db, f"SELECT id FROM organizations WHERE id <> {organization} LIMIT 1") \
                    if len(existing) > 1 else None
                if other:
                    client(db, sql="INSERT INTO materials (organization_id, material_code, name, spec, unit, "
                                   f"status, version) VALUES ({other}, 'M-1', '螺栓', '', '', 'active', 1)")
                self.assertRejected(db, "INSERT INTO materials (organization_id, material_code, name, spec, unit, "
                                        f"status, version) VALUES ({organization}, 'M-1', 'x', '', '', 'active', 1)",
                                    "Duplicate entry")
                client(db, sql="DELETE FROM users WHERE id = 2")
                self.assertEqual(scalar(db, "SELECT COUNT(*) FROM user_roles WHERE user_id = 2"), "0")

    def test_reports_what_the_data_prevents_and_finishes_later(self):
        db = self.new_database("duplicates", load_init=True)
        client(db, sql="""
            ALTER TABLE warehouses DROP INDEX uk_warehouses_organization, DROP COLUMN organization_id;
            INSERT INTO warehouses (id, code, name, status) VALUES (1, 'W1', '一仓', 'active'),
                                                                   (2, 'W2', '二仓', 'active');
            ALTER TABLE units DROP INDEX uk_units_organization_code,
              ADD KEY idx_units_organization_code (organization_id, code);
            INSERT INTO organizations (id, code, name) VALUES (1, 'A', '甲公司');
            INSERT INTO units (id, organization_id, code, name) VALUES (1, 1, 'PCS', '个'), (2, 1, 'pcs', '件');
            DROP TABLE revoked_tokens;
        """)
        warnings = self.upgrade(db)
        self.assertEqual(len(warnings), 2)
        for key in ("uk_warehouses_organization", "uk_units_organization_code"):
            self.assertTrue(any(key in warning for warning in warnings), warnings)
        self.assertEqual(scalar(db, "SELECT COUNT(*) FROM warehouses"), "2")
        self.assertEqual(scalar(db, "SELECT COUNT(*) FROM units"), "2")
        self.assertIn("revoked_tokens", tables(db))
        # Until the key can be added, the former index still serves lookups.
        self.assertEqual(rows(db, f"""
            SELECT DISTINCT index_name FROM information_schema.statistics
            WHERE table_schema = '{db}' AND table_name = 'units' AND column_name = 'code'"""),
                         [("idx_units_organization_code",)])

        client(db, sql="DELETE FROM warehouses WHERE id = 2; DELETE FROM units WHERE id = 2")
        self.assertEqual(self.upgrade(db), [])
        self.assertEqual(structure(db), reference_structure())


# The layout before outbound orders knew the request that issued them.
BEFORE_APPLICATION_ORDERS = """
ALTER TABLE outbound_orders DROP INDEX idx_outbound_orders_application, DROP COLUMN application_id;
DROP TABLE idempotency_keys;
"""

# Two approved requests of carol with automatic issue (10 and 11), each with
# its order and ledger lines; an order of the same receiver made by hand in
# the same second (12, other lines); an order changed after its approval (13,
# lines no longer those of request 14); and two requests whose identical
# issues two identical orders fit (15/16 and 17/18).
ISSUED_BY_APPROVALS = """
INSERT INTO materials (id, organization_id, material_code, name, spec, unit, status, version)
  VALUES (2, 1, 'M-2', '螺母', '', '个', 'active', 1);
INSERT INTO material_applications (id, organization_id, user_id, purpose, status, approved_by)
  VALUES (10, 1, 3, '维修', 'approved', 2), (11, 1, 3, '维修', 'approved', 2),
         (14, 1, 3, '维修', 'approved', 2), (15, 1, 3, '', 'approved', 2),
         (16, 1, 3, '', 'approved', 2), (19, 1, 3, '', 'pending', 0);
INSERT INTO outbound_orders (id, organization_id, warehouse_id, location_id, handler, receiver, created_at)
  VALUES (10, 1, 1, 1, 'bob', 'carol', '2026-11-01 08:00:00'),
         (11, 1, 1, 1, 'bob', 'carol', '2026-11-02 08:00:00'),
         (12, 1, 1, 1, 'bob', 'carol', '2026-11-01 08:00:00'),
         (13, 1, 1, 1, 'bob', 'carol', '2026-11-03 08:00:00'),
         (17, 1, 1, 1, 'bob', 'carol', '2026-11-04 08:00:00'),
         (18, 1, 1, 1, 'bob', 'carol', '2026-11-04 08:00:00');
INSERT INTO outbound_items (outbound_order_id, material_id, quantity)
  VALUES (10, 1, 2), (10, 2, 1), (11, 1, 4), (12, 1, 5), (13, 1, 9), (17, 1, 1), (18, 1, 1);
INSERT INTO stock_logs (organization_id, warehouse_id, location_id, material_id, type, quantity,
                        related_order_type, related_order_id, created_at)
  VALUES (1, 1, 1, 1, 'out', 2, 'application', 10, '2026-11-01 08:00:01'),
         (1, 1, 1, 2, 'out', 1, 'application', 10, '2026-11-01 08:00:01'),
         (1, 1, 1, 1, 'out', 4, 'application', 11, '2026-11-02 08:00:00'),
         (1, 1, 1, 1, 'out', 3, 'application', 14, '2026-11-03 08:00:00'),
         (1, 1, 1, 1, 'out', 9, 'outbound', 13, '2026-11-03 09:00:00'),
         (1, 1, 1, 1, 'out', 1, 'application', 15, '2026-11-04 08:00:00'),
         (1, 1, 1, 1, 'out', 1, 'application', 16, '2026-11-04 08:00:00');
"""


class ApplicationOrdersUpgradeTest(DatabaseTestCase):

    def test_links_the_orders_approvals_made(self):
        db = self.new_database("issued", load_init=True)
        client(db, sql=FIXTURE)
        client(db, sql=BEFORE_APPLICATION_ORDERS)
        client(db, sql=ISSUED_BY_APPROVALS)
        ledger = rows(db, "SELECT * FROM stock_logs ORDER BY id")

        warnings = self.upgrade(db)
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn("17,18", warnings[0])
        self.assertEqual(structure(db), reference_structure())
        self.assertEqual(
            rows(db, "SELECT id, IFNULL(application_id, '-') FROM outbound_orders ORDER BY id"),
            [("10", "10"), ("11", "11"), ("12", "-"), ("13", "-"), ("17", "-"), ("18", "-")])
        self.assertEqual(rows(db, "SELECT * FROM stock_logs ORDER BY id"), ledger)

        with self.subTest("a second run changes nothing"):
            client(db, sql="UPDATE outbound_orders SET application_id = 15 WHERE id = 17")
            self.assertEqual(self.upgrade(db), [])
            self.assertEqual(
                rows(db, "SELECT id FROM outbound_orders WHERE application_id IS NOT NULL ORDER BY id"),
                [("10",), ("11",), ("17",), ("18",)])
            self.assertFalse([t for t in tables(db) if t.startswith("wms_upgrade")])


# The layout before the ledger tallies, with logs of two organizations on
# both sides of the tallies' block edges.
BEFORE_LEDGER_TALLIES = """
DROP TABLE stock_log_blocks, stock_log_material_blocks, stock_log_quarters;
ALTER TABLE stock_logs DROP INDEX idx_stock_logs_organization_created;
INSERT INTO stock_logs (id, organization_id, warehouse_id, location_id, material_id, type,
                        quantity, related_order_type, related_order_id, created_at)
  VALUES (5, 1, 1, 1, 1, 'in', 10, 'inbound', 1, '2026-12-01 08:14:59'),
         (16383, 1, 1, 1, 1, 'out', 3, 'outbound', 2, '2026-12-01 08:00:00'),
         (16384, 1, 1, 1, 2, 'in', 4, 'inbound', 3, '2026-12-01 08:15:00'),
         (16385, 2, 2, 2, 9, 'in', 1, 'inbound', 4, '2026-12-01 08:00:00'),
         (65535, 1, 1, 1, 1, 'in', 2, 'inbound', 5, '2026-12-01 08:29:59'),
         (65536, 1, 1, 1, 1, 'out', 1, 'application', 6, '2026-12-02 00:00:00'),
         (200000, 2, 2, 2, 9, 'out', 1, 'outbound', 7, '2026-12-02 00:00:00');
"""


class LedgerTalliesUpgradeTest(DatabaseTestCase):

    def test_tallies_the_existing_ledger(self):
        db = self.new_database("ledger", load_init=True)
        client(db, sql=FIXTURE)
        client(db, sql=BEFORE_LEDGER_TALLIES)

        self.assertEqual(self.upgrade(db), [])
        self.assertEqual(structure(db), reference_structure())
        self.assertEqual(
            rows(db, "SELECT organization_id, block, SUM(log_count) FROM stock_log_blocks "
                     "GROUP BY organization_id, block ORDER BY organization_id, block"),
            [("1", "0", "2"), ("1", "1", "1"), ("1", "3", "1"), ("1", "4", "1"),
             ("2", "1", "1"), ("2", "12", "1")])
        self.assertEqual(
            rows(db, "SELECT organization_id, material_id, block, log_count, net_quantity "
                     "FROM stock_log_material_blocks ORDER BY organization_id, material_id, block"),
            [("1", "1", "0", "3", "9"), ("1", "1", "1", "1", "-1"), ("1", "2", "0", "1", "4"),
             ("2", "9", "0", "1", "1"), ("2", "9", "3", "1", "-1")])
        # Quarter hours since 1970: 2026-12-01 08:00 UTC is 1,995,680.
        self.assertEqual(
            rows(db, "SELECT organization_id, quarter, slot, inbound, outbound "
                     "FROM stock_log_quarters ORDER BY organization_id, quarter"),
            [("1", "1995680", "0", "10", "3"), ("1", "1995681", "0", "6", "0"),
             ("1", "1995744", "0", "0", "1"), ("2", "1995680", "0", "1", "0"),
             ("2", "1995744", "0", "0", "1")])

        with self.subTest("a second run changes nothing"):
            before = (show_create(db), checksums(db))
            self.assertEqual(self.upgrade(db), [])
            self.assertEqual((show_create(db), checksums(db)), before)


# The layout before the stock per category was tallied, with balances of
# two organizations: a subcategory and its major category, no category, an
# obsolete material, a category whose balances sum to zero and one whose
# only material has none.
BEFORE_CATEGORY_STOCK = """
DROP TABLE stock_category_tallies;
INSERT INTO material_categories (id, organization_id, code, name, description, parent_id, status)
  VALUES (4, 1, 'C2', '工具', '', NULL, 'active'), (5, 1, 'C3', '备件', '', NULL, 'active'),
         (6, 1, 'C4', '空类', '', NULL, 'active');
INSERT INTO materials (id, organization_id, material_code, name, category_id, status)
  VALUES (2, 1, 'M-2', '钢板', 1, 'active'), (3, 1, 'M-3', '杂项', NULL, 'active'),
         (4, 1, 'M-4', '旧锤', 4, 'obsolete'), (5, 1, 'M-5', '垫片', 5, 'active'),
         (6, 1, 'M-6', '未入库', 6, 'active'), (7, 2, 'M-1', '螺栓', 3, 'active');
INSERT INTO warehouse_locations (id, warehouse_id, code, name, status)
  VALUES (3, 2, 'L1', '默认库位', 'active');
INSERT INTO inventory_balances (organization_id, warehouse_id, location_id, material_id, on_hand)
  VALUES (1, 1, 1, 1, 4.75), (1, 1, 1, 2, 4), (1, 1, 1, 3, 2),
         (1, 1, 1, 4, 9), (1, 1, 1, 5, 0), (2, 2, 3, 7, 6);
"""

# The dashboard's stock per major category as the server read it from the
# balances, and as it reads it from the tallies.
STOCK_BY_CATEGORY_FROM_BALANCES = """
SELECT mc.id, SUM(per_category.total) AS total FROM (SELECT m.category_id,
  SUM(ib.on_hand) AS total FROM inventory_balances ib JOIN materials m ON
  m.id = ib.material_id AND m.organization_id = ib.organization_id WHERE
  ib.organization_id = {org} AND m.status <> 'obsolete' GROUP BY m.category_id) per_category
LEFT JOIN material_categories c ON c.id = per_category.category_id
LEFT JOIN material_categories mc ON mc.id = COALESCE(c.parent_id, c.id)
GROUP BY mc.id, mc.code, mc.name ORDER BY total DESC, mc.code"""
STOCK_BY_CATEGORY_FROM_TALLIES = """
SELECT mc.id, SUM(per_category.total) AS total FROM (SELECT t.category_id,
  SUM(t.on_hand) AS total FROM stock_category_tallies t WHERE t.organization_id = {org}
  GROUP BY t.category_id HAVING total <> 0 OR EXISTS (SELECT 1 FROM materials m
  JOIN inventory_balances ib ON ib.organization_id = m.organization_id AND
  ib.material_id = m.id WHERE m.organization_id = {org} AND
  m.category_id <=> NULLIF(t.category_id, 0) AND m.status <> 'obsolete')) per_category
LEFT JOIN material_categories c ON c.id = per_category.category_id
LEFT JOIN material_categories mc ON mc.id = COALESCE(c.parent_id, c.id)
GROUP BY mc.id, mc.code, mc.name ORDER BY total DESC, mc.code"""


class CategoryStockUpgradeTest(DatabaseTestCase):

    def test_tallies_the_existing_balances(self):
        db = self.new_database("category_stock", load_init=True)
        client(db, sql=FIXTURE)
        client(db, sql=BEFORE_CATEGORY_STOCK)
        before = {org: rows(db, STOCK_BY_CATEGORY_FROM_BALANCES.format(org=org))
                  for org in (1, 2)}
        self.assertEqual(before[1], [("1", "8.750000"), ("NULL", "2.000000"),
                                     ("5", "0.000000")])

        self.assertEqual(self.upgrade(db), [])
        self.assertEqual(structure(db), reference_structure())
        for org in (1, 2):
            with self.subTest(organization=org):
                self.assertEqual(
                    rows(db, STOCK_BY_CATEGORY_FROM_TALLIES.format(org=org)), before[org])

        with self.subTest("a second run changes nothing"):
            tallied = (show_create(db), checksums(db))
            self.assertEqual(self.upgrade(db), [])
            self.assertEqual((show_create(db), checksums(db)), tallied)


def main():
    global scripts_dir, port
    if len(sys.argv) < 2:
        sys.exit("usage: schema_scripts_test.py SCRIPTS_DIR [unittest options]")
    scripts_dir = sys.argv.pop(1)
    port = os.environ.get("WMS_TEST_DB_PORT", "")
    if not port:
        print("WMS_TEST_DB_PORT is not set: no test database server, skipped")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
