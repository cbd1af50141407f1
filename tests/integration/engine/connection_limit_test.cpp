// Clients that hold connections without making progress, against the real
// binary: silent, trickling, never reading, vanishing mid-answer. Others
// are served meanwhile, and beyond the connection bound a newcomer is told
// to come back instead of being left hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "identity_fixture.h"
#include "loopback_client.h"
#include "server_process.h"
#include "test_database.h"

namespace {

using namespace std::chrono_literals;
using enginetest::Client;
using enginetest::StatusOf;
using testsupport::Request;

constexpr char kHealth[] = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";

// The database is created in SetUp, but starting the server is left to each test, because its
// limits and timeouts are passed in the environment and must be chosen before launch.
class ConnectionLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::TestDatabase::Available()) {
      GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
    }
    db_ = std::make_unique<testsupport::TestDatabase>("connections");
  }

  // Entries in extra override the common settings. A failed ASSERT here leaves only Start, so the
  // calling test is marked failed but carries on.
  void Start(std::map<std::string, std::optional<std::string>> extra,
             const std::string& workdir = "") {
    testsupport::ServerSettings settings =
        identitytest::ServerSettingsFor(*db_);
    settings.workdir = workdir;
    for (auto& [key, value] : extra) settings.env[key] = value;
    server_ = std::make_unique<testsupport::ServerProcess>(std::move(settings));
    ASSERT_TRUE(server_->WaitReady()) << server_->Stderr();
  }

  int port() const { return server_->port(); }

  // Client deletes its copy operations and so cannot be moved either, which is why the vector
  // holds pointers. EXPECT is used because a fatal assertion needs a function returning void.
  std::vector<std::unique_ptr<Client>> Connect(int count) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<Client>(port()));
      EXPECT_TRUE(clients.back()->connected());
    }
    return clients;
  }

  // Members are destroyed in reverse order, so the server goes before the database it uses.
  std::unique_ptr<testsupport::TestDatabase> db_;
  std::unique_ptr<testsupport::ServerProcess> server_;
};

TEST_F(ConnectionLimitTest, BeyondTheBoundNewcomersGet503UntilPlacesFree) {
  // The 3 s header deadline has to outlast both refusals below, yet pass within the 10 s later
  // allowed for the holders to be closed.
  Start({{"HTTP_MAX_CONNECTIONS", "8"}, {"HTTP_HEADER_TIMEOUT", "3s"}});
  // Connections are admitted in the order they were made, so these eight
  // hold every place before any newcomer below is counted.
  std::vector<std::unique_ptr<Client>> holders = Connect(8);

  const std::string refusal =
      R"({"code":503,"message":"服务繁忙，请稍后重试","data":null})";
  // With the empty string nothing is sent at all, so the refusal must come on connecting and not
  // in answer to a request.
  for (const std::string& request : {std::string(kHealth), std::string()}) {
    SCOPED_TRACE(request.empty() ? "says nothing" : "sends a request");
    Client newcomer(port());
    ASSERT_TRUE(newcomer.Send(request));
    // ReadFor returns as soon as the server closes, so 5 s is an upper bound and not a fixed wait.
    std::string answer = newcomer.ReadFor(5s);
    EXPECT_EQ(StatusOf(answer), 503) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + refusal)) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(newcomer.ClosedWithin(2s)) << "refused but left open";
  }
  // The newcomer is counted too: eight holders and one refused client make 9 open against a limit
  // of 8.
  EXPECT_NE(server_->Stderr().find("http: connection refused: 9 connections "
                                   "open, limit 8"),
            std::string::npos)
      << server_->Stderr();

  // The header deadline frees the places the silent holders took.
  for (auto& holder : holders) EXPECT_TRUE(holder->ClosedWithin(10s));
  int status = 0;
  // A holder can see its connection end a moment before the server counts the place as free, so a
  // 503 here is retried for up to 5 s.
  for (auto deadline = std::chrono::steady_clock::now() + 5s;
       status != 200 && std::chrono::steady_clock::now() < deadline;) {
    Client next(port());
    next.Send(kHealth);
    status = StatusOf(next.ReadFor(2s));
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ConnectionLimitTest, ClientsThatMakeNoProgressDoNotHoldUpOthers) {
  std::string workdir = testsupport::MakeTempDir("connections");
  // 32 MiB is far more than socket buffers usually hold, so the server still has data to send when
  // a client stops reading.
  testsupport::WriteFile(workdir + "/uploads/big.bin",
                         std::string(32u << 20, 'x'));
  Start({}, workdir);
  std::string token =
      identitytest::Login(port(), "admin", identitytest::kAdminPassword);

  std::vector<std::unique_ptr<Client>> silent = Connect(40);
  std::vector<std::unique_ptr<Client>> trickling = Connect(40);
  std::atomic<bool> done{false};
  std::thread trickler([&] {
    const std::string header = "GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n";
    // The loop stops one byte short, so the request stays incomplete: 36 of the 37 header bytes go
    // out, 50 ms apart, over about 1.8 s.
    for (size_t at = 0; !done && at + 1 < header.size(); ++at) {
      for (auto& client : trickling) client->Send(header.substr(at, 1));
      std::this_thread::sleep_for(50ms);
    }
  });
  const std::string download =
      "GET /uploads/big.bin HTTP/1.1\r\nHost: t\r\n\r\n";
  std::vector<std::unique_ptr<Client>> never_reading = Connect(8);
  for (auto& client : never_reading) ASSERT_TRUE(client->Send(download));
  std::vector<std::unique_ptr<Client>> vanishing = Connect(8);
  for (auto& client : vanishing) {
    ASSERT_TRUE(client->Send(download));
    // Waiting for the head makes sure the answer has begun, so the reset cuts it in the middle of
    // the body.
    EXPECT_EQ(StatusOf(client->ReadHeadWithin(5s)), 200);
    client->Reset();
  }

  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Request(port(), "GET", "/api/health").status, 200);
    EXPECT_EQ(
        Request(port(), "GET", "/api/auth/me", identitytest::Bearer(token))
            .status,
        200);
  }
  done = true;
  trickler.join();
  // Nobody's connection was cut early for it.
  for (auto& client : silent) EXPECT_FALSE(client->ClosedWithin(10ms));
  EXPECT_EQ(Request(port(), "GET", "/api/health").status, 200);
  // The server is stopped before the directory it works in is removed.
  server_.reset();
  std::filesystem::remove_all(workdir);
}

}  // namespace
