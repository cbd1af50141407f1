// The system never loses its last super administrator, also when two
// administrators remove the last two at the same time.
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "admin_fixture.h"

namespace {

using identitytest::IsFailure;
using testsupport::HttpResponse;
using testsupport::TestDatabase;

const char kLastSuperAdmin[] = "不能移除最后一个超级管理员";

class SuperAdminTest : public admintest::AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    demotion_ =
        R"({"role_ids":[)" + std::to_string(RoleID("warehouse_admin")) + "]}";
  }
  void TearDown() override {
    if (db_ != nullptr) OnlyHolders({admin_id_});
  }

  static int64_t SuperAdminRole() { return RoleID("super_admin"); }
  // Makes these users the only holders of super_admin.
  static void OnlyHolders(const std::vector<int64_t>& users) {
    std::string role = std::to_string(SuperAdminRole());
    db().Exec("DELETE FROM user_roles WHERE role_id = " + role);
    for (int64_t user : users) {
      db().Exec("INSERT INTO user_roles (user_id, role_id) VALUES (" +
                std::to_string(user) + ", " + role + ")");
    }
  }
  static int64_t Holders() {
    return Int("SELECT COUNT(*) FROM user_roles WHERE role_id = " +
               std::to_string(SuperAdminRole()));
  }
  // Only requests, no database access: removals run on other threads
  // while the test's own connection may be busy.
  static HttpResponse Demote(const std::string& token, int64_t user) {
    return Call(token, "PUT", "/api/users/" + std::to_string(user), demotion_);
  }
  static HttpResponse Delete(const std::string& token, int64_t user) {
    return Call(token, "DELETE", "/api/users/" + std::to_string(user));
  }

  static std::string demotion_;  // a body giving warehouse_admin only
};

std::string SuperAdminTest::demotion_;

TEST_F(SuperAdminTest, LastHolderKeepsTheRole) {
  OnlyHolders({admin_id_});
  EXPECT_TRUE(IsFailure(Demote(admin_token_, admin_id_), 400, kLastSuperAdmin));

  int64_t second = identitytest::CreateUser(db(), "sa_second", "pw-1");
  int64_t third = identitytest::CreateUser(db(), "sa_third", "pw-1");
  OnlyHolders({admin_id_, second, third});
  EXPECT_EQ(Delete(admin_token_, third).status, 200);
  EXPECT_EQ(Demote(admin_token_, second).status, 200);
  EXPECT_TRUE(IsFailure(Demote(admin_token_, admin_id_), 400, kLastSuperAdmin));
  EXPECT_EQ(Holders(), 1);
}

// Holds the super_admin role row from the test's own connection, so that
// requests queue behind it exactly as behind a concurrent change.
class RoleRowGate {
 public:
  explicit RoleRowGate(TestDatabase& db) : db_(db) {
    db_.Exec("START TRANSACTION");
    db_.Scalar("SELECT id FROM roles WHERE code = 'super_admin' FOR UPDATE");
  }
  ~RoleRowGate() { Open(); }

  // True once `count` other connections to this database wait on the
  // role row. (INNODB_TRX does not list transactions whose only statement
  // so far is a waiting locking read.)
  bool WaitForWaiters(int count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::string> waiting = db_.Scalar(
          "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" +
          db_.name() +
          "' AND ID <> CONNECTION_ID() AND INFO LIKE '%FROM roles WHERE "
          "code = ''super_admin'' FOR UPDATE'");
      if (waiting && std::stoi(*waiting) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Open() {
    if (open_) return;
    open_ = true;
    db_.Exec("COMMIT");
  }

 private:
  TestDatabase& db_;
  bool open_ = false;
};

TEST_F(SuperAdminTest, ConcurrentRemovalsOfTheLastTwoLeaveOne) {
  using Removal = HttpResponse (*)(const std::string&, int64_t);
  struct Round {
    std::string name;
    Removal first;
    Removal second;
  };
  const std::vector<Round> rounds = {
      {"two demotions", &Demote, &Demote},
      {"two deletions", &Delete, &Delete},
      {"demotion and deletion", &Demote, &Delete},
  };
  for (size_t i = 0; i < rounds.size(); ++i) {
    const Round& round = rounds[i];
    SCOPED_TRACE(round.name);
    std::string p_name = "sa_race_p" + std::to_string(i);
    std::string q_name = "sa_race_q" + std::to_string(i);
    int64_t p = identitytest::CreateUser(db(), p_name, "pw-1");
    int64_t q = identitytest::CreateUser(db(), q_name, "pw-1");
    OnlyHolders({p, q});
    std::string p_token = identitytest::Login(port(), p_name, "pw-1");
    std::string q_token = identitytest::Login(port(), q_name, "pw-1");

    std::future<HttpResponse> by_p, by_q;
    {
      RoleRowGate gate(db());
      by_p = std::async(std::launch::async, round.first, p_token, q);
      by_q = std::async(std::launch::async, round.second, q_token, p);
      EXPECT_TRUE(gate.WaitForWaiters(2))
          << "both requests should queue on the role row";
    }
    HttpResponse answers[] = {by_p.get(), by_q.get()};
    int succeeded = 0;
    for (const HttpResponse& answer : answers) {
      if (answer.status == 200) {
        ++succeeded;
      } else {
        EXPECT_TRUE(IsFailure(answer, 400, kLastSuperAdmin));
      }
    }
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(Holders(), 1);
  }
}

}  // namespace
