// Start-up order and its fatal answers, against the real binary.
#include <gtest/gtest.h>

#include "http_client.h"
#include "server_process.h"
#include "test_database.h"

namespace {

using testsupport::ServerProcess;
using testsupport::ServerSettings;
using testsupport::TestDatabase;

// The passwords and the key are unusual strings, so finding one in the log cannot be a
// coincidence.
constexpr char kAdminPassword[] = "adm1n-Startup-Pass";
constexpr char kUserPassword[] = "us3r-Startup-Pass";
constexpr char kJwtSecret[] = "startup-test-signing-key-0123456789";

// A complete set of settings with which the server starts. Each call returns a new copy, so a test
// can spoil one entry and know that this entry caused the failure.
ServerSettings SettingsFor(const std::string& dsn) {
  ServerSettings settings;
  settings.env = {{"DB_DSN", dsn},
                  {"JWT_SECRET", kJwtSecret},
                  {"DEFAULT_ADMIN_PASSWORD", kAdminPassword},
                  {"DEFAULT_USER_PASSWORD", kUserPassword}};
  return settings;
}

// Every test has its own database and starts its own server processes, because the tests drop
// tables and columns and count the users from zero.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDatabase::Available()) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
    db_ = std::make_unique<TestDatabase>("startup");
  }

  // Starts the server and expects it to end with status 1 and this line.
  void ExpectFatal(ServerSettings settings, const std::string& line) {
    ServerProcess server(std::move(settings));
    auto status = server.WaitExit();
    // The ASSERT leaves only this helper, so the calling test goes on with its own checks after a
    // failure.
    ASSERT_TRUE(status) << "server kept running";
    EXPECT_EQ(*status, 1);
    // The line may be any part of stderr. Callers can pass a stable beginning and leave out the
    // error text that follows it.
    EXPECT_NE(server.Stderr().find(line), std::string::npos) << "stderr was:\n"
                                                             << server.Stderr();
  }

  std::unique_ptr<TestDatabase> db_;
};

TEST_F(StartupTest, CreatesBootstrapAccountsAndLogsWithoutSecrets) {
  ServerProcess server(SettingsFor(db_->Dsn()));
  ASSERT_TRUE(server.WaitReady()) << server.Stderr();

  // The inner joins give one row for each user and role, so exactly two rows mean that both
  // accounts have one role. Ordering by id puts the account created first on top.
  auto rows = db_->Rows(
      "SELECT u.username, u.description, r.code, u.password FROM users u "
      "JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = "
      "ur.role_id ORDER BY u.id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*rows[0][0], "admin");
  EXPECT_EQ(*rows[0][1], "系统管理员");
  EXPECT_EQ(*rows[0][2], "super_admin");
  // These seven characters are the bcrypt version and a cost of 10, so the password was stored as
  // a hash and not as text.
  EXPECT_EQ(rows[0][3]->substr(0, 7), "$2b$10$");
  EXPECT_EQ(*rows[1][0], "user");
  EXPECT_EQ(*rows[1][1], "普通用户");
  EXPECT_EQ(*rows[1][2], "warehouse_admin");
  // The default accounts belong to no organization, and creating them leaves no entry in the audit
  // log.
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM user_organizations"), "0");
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM organization_audit_logs"), "0");

  std::string log = server.Stderr();
  EXPECT_NE(log.find("Server starting on :" + std::to_string(server.port())),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Default users: "), std::string::npos) << log;
  // Both streams are searched, since the request log goes to stdout and the start-up messages to
  // stderr.
  std::string all = log + server.Stdout();
  for (const char* secret : {kAdminPassword, kUserPassword, kJwtSecret}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << "secret in the log";
  }

  // A second start finds admin and creates nothing, whatever the passwords.
  server.Kill();
  ServerSettings again = SettingsFor(db_->Dsn());
  // One password is empty and the other is not set at all. Neither matters now, because passwords
  // are needed only when accounts are created.
  again.env["DEFAULT_ADMIN_PASSWORD"] = "";
  again.env["DEFAULT_USER_PASSWORD"] = std::nullopt;
  ServerProcess restarted(again);
  ASSERT_TRUE(restarted.WaitReady()) << restarted.Stderr();
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM users"), "2");
  EXPECT_NE(restarted.Stderr().find("Default users: "), std::string::npos);
}

TEST_F(StartupTest, UnreachableDatabaseIsFatal) {
  // Nothing listens on this port, so the ping fails at once and the test need not wait for a
  // timeout.
  int closed_port = testsupport::FreePort();
  ExpectFatal(SettingsFor("root@tcp(127.0.0.1:" + std::to_string(closed_port) +
                          ")/nothing"),
              "Failed to initialize database: failed to ping database: ");
}

TEST_F(StartupTest, MalformedDsnIsFatal) {
  // The closing parenthesis is missing, so the text already fails to parse. The message therefore
  // speaks of opening the database and not of the ping, which comes later.
  ExpectFatal(SettingsFor("root@tcp(127.0.0.1:3306"),
              "Failed to initialize database: failed to open database: ");
}

TEST_F(StartupTest, MissingRevokedTokensTableStopsBeforeUsersAreTouched) {
  db_->Exec("DROP TABLE revoked_tokens");
  ExpectFatal(SettingsFor(db_->Dsn()),
              "Failed to load revoked sessions; verify database upgrade: ");
  // No users means that the revoked sessions are loaded before the default accounts are created.
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM users"), "0");
}

TEST_F(StartupTest, DisabledWarehouseRoleBlocksOnlyTheFirstBootstrap) {
  db_->Exec("UPDATE roles SET enabled = FALSE WHERE code = 'warehouse_admin'");
  ExpectFatal(SettingsFor(db_->Dsn()), "Failed to create default users: ");
  // The count is 0 and not 1: when the second account cannot get its role, the admin account must
  // not stay behind.
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM users"), "0");

  // Once a user named admin exists the bootstrap is skipped, so the role that is still disabled no
  // longer stops the start. Nobody logs in here, so the stored hash need not match a password.
  db_->Exec(
      "INSERT INTO users (username, password, description) VALUES ('admin', "
      "'$2b$10$abcdefghijklmnopqrstuuJ3m0y5mL1yJ5sP8yqkIuUy2QJw3hF6e', '')");
  ServerProcess server(SettingsFor(db_->Dsn()));
  EXPECT_TRUE(server.WaitReady()) << server.Stderr();
}

TEST_F(StartupTest, MissingApplicationOrganizationColumnIsFatal) {
  db_->Exec("ALTER TABLE material_applications DROP COLUMN organization_id");
  // Compared to its end, because the text tells the operator which script suits an empty database
  // and which one an upgrade.
  ExpectFatal(
      SettingsFor(db_->Dsn()),
      "Failed to verify applications schema: 数据库结构缺少 "
      "material_applications.organization_id：请先执行 scripts/init.sql（空库）"
      "或 scripts/upgrades/2026-10-08-company-master-data-isolation.sql（升级）"
      "完成建表/升级");
}

TEST_F(StartupTest, MissingSecretsRefuseToStart) {
  ServerSettings no_secret = SettingsFor(db_->Dsn());
  no_secret.env["JWT_SECRET"] = "";
  ExpectFatal(no_secret, "JWT_SECRET");

  for (const char* setting :
       {"DEFAULT_ADMIN_PASSWORD", "DEFAULT_USER_PASSWORD"}) {
    // Starts again from the full settings each time, so only one password is missing per run. The
    // message only has to name the variable.
    ServerSettings no_password = SettingsFor(db_->Dsn());
    no_password.env[setting] = std::nullopt;
    ExpectFatal(no_password, setting);
  }
  // Neither failure stored an account with an empty password.
  EXPECT_EQ(*db_->Scalar("SELECT COUNT(*) FROM users WHERE password = ''"),
            "0");
}

TEST_F(StartupTest, MalformedEngineAndPoolSettingsAreFatal) {
  struct Case {
    const char* name;
    const char* value;
    const char* line;
  };
  // Each value breaks its rule in its own way: a count with a unit, a count of zero, a duration
  // without a unit, a negative duration, and words where a count or a duration belongs.
  for (const Case& c : {
           Case{"HTTP_BODY_LIMIT", "1MB",
                "HTTP_BODY_LIMIT must be a positive whole number"},
           Case{"HTTP_QUEUE_LIMIT", "0",
                "HTTP_QUEUE_LIMIT must be a positive whole number"},
           Case{"HTTP_HEADER_TIMEOUT", "10",
                "HTTP_HEADER_TIMEOUT must be a positive duration"},
           Case{"SHUTDOWN_TIMEOUT", "-1s",
                "SHUTDOWN_TIMEOUT must be a positive duration"},
           Case{"DB_MAX_OPEN_CONNS", "many",
                "DB_MAX_OPEN_CONNS must be a positive whole number"},
           Case{"DB_CONN_MAX_LIFETIME", "soon",
                "DB_CONN_MAX_LIFETIME must be a positive duration"},
       }) {
    // ExpectFatal reports failures at its own lines, so the trace is what names the setting at
    // fault.
    SCOPED_TRACE(c.name);
    ServerSettings settings = SettingsFor(db_->Dsn());
    settings.env[c.name] = c.value;
    ExpectFatal(settings, c.line);
  }
}

TEST_F(StartupTest, PortInUseIsFatal) {
  // This process lives until the end of the test and holds the port. It also creates the accounts,
  // so the second process finds them and gets as far as listening.
  ServerProcess first(SettingsFor(db_->Dsn()));
  ASSERT_TRUE(first.WaitReady()) << first.Stderr();
  ServerSettings same_port = SettingsFor(db_->Dsn());
  same_port.env["APP_PORT"] = std::to_string(first.port());
  ExpectFatal(same_port, "Failed to start server: ");
}

}  // namespace
