-- Adds the tables through which several server instances on one database
-- share the sign-in throttle, WebSocket tickets and stock events
-- (login_failures, websocket_tickets, stock_events). They hold only
-- short-lived state that earlier servers kept in memory, so there is
-- nothing to fill them from. Run after the earlier scripts of this
-- directory; safe to run again.
--
--   mariadb -u USER -p DATABASE < scripts/upgrades/2026-12-19-shared-instance-state.sql
--
-- Runs on MariaDB >= 10.6 and MySQL 8.

SET NAMES utf8mb4;

DROP PROCEDURE IF EXISTS wms_upgrade_add_column;
DROP PROCEDURE IF EXISTS wms_upgrade_add_key;
DROP PROCEDURE IF EXISTS wms_upgrade_shared_instance_state;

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

CREATE PROCEDURE wms_upgrade_add_key(IN tbl VARCHAR(64), IN name VARCHAR(64),
                                     IN columns VARCHAR(255))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.statistics
                 WHERE table_schema = DATABASE() AND table_name = tbl
                   AND index_name = name) THEN
    SET @wms_upgrade_sql = CONCAT('ALTER TABLE `', tbl, '` ADD KEY `', name, '` (', columns, ')');
    PREPARE wms_upgrade_statement FROM @wms_upgrade_sql;
    EXECUTE wms_upgrade_statement;
    DEALLOCATE PREPARE wms_upgrade_statement;
  END IF;
END//

CREATE PROCEDURE wms_upgrade_shared_instance_state()
BEGIN
  CREATE TABLE IF NOT EXISTS login_failures (
    client_address VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
    PRIMARY KEY (client_address)
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('login_failures', 'first_failure_at', 'DATETIME(6) NOT NULL');
  CALL wms_upgrade_add_column('login_failures', 'failures', 'INT NOT NULL');
  CALL wms_upgrade_add_key('login_failures', 'idx_login_failures_first_failure',
                           'first_failure_at');

  CREATE TABLE IF NOT EXISTS websocket_tickets (
    ticket_hash CHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,
    PRIMARY KEY (ticket_hash)
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('websocket_tickets', 'user_id', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('websocket_tickets', 'organization_id', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('websocket_tickets', 'session_id',
                              'VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL');
  CALL wms_upgrade_add_column('websocket_tickets', 'session_expires_at', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('websocket_tickets', 'expires_at', 'DATETIME(6) NOT NULL');
  CALL wms_upgrade_add_key('websocket_tickets', 'idx_websocket_tickets_expires_at',
                           'expires_at');

  CREATE TABLE IF NOT EXISTS stock_events (
    id BIGINT NOT NULL AUTO_INCREMENT,
    PRIMARY KEY (id)
  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
  CALL wms_upgrade_add_column('stock_events', 'organization_id', 'BIGINT NOT NULL');
  CALL wms_upgrade_add_column('stock_events', 'payload', 'MEDIUMTEXT NOT NULL');
  CALL wms_upgrade_add_column('stock_events', 'created_at', 'DATETIME(6) NOT NULL');
  CALL wms_upgrade_add_key('stock_events', 'idx_stock_events_created_at', 'created_at');
END//

DELIMITER ;

CALL wms_upgrade_shared_instance_state();
DROP PROCEDURE wms_upgrade_shared_instance_state;
DROP PROCEDURE wms_upgrade_add_key;
DROP PROCEDURE wms_upgrade_add_column;
