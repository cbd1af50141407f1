// The engine under hostile or unlucky conditions, against the real binary:
// oversized bodies, slow and silent clients, saturation, shutdown.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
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
using testsupport::HttpResponse;
using testsupport::Request;
using testsupport::ServerProcess;
using testsupport::ServerSettings;
using testsupport::TestDatabase;

// Resident and peak resident memory of a process, in KiB.
struct Memory {
  int64_t resident = 0;
  int64_t peak = 0;
};

// A line such as "VmRSS:   5120 kB" yields 5120, because stoll skips the leading blanks and stops
// at the unit. VmHWM is the high-water mark, so it also shows memory that has since been freed. If
// the file cannot be read, both fields stay 0.
Memory MemoryOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Memory memory;
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:"))
      memory.resident = std::stoll(line.substr(6));
    if (line.starts_with("VmHWM:")) memory.peak = std::stoll(line.substr(6));
  }
  return memory;
}

// A sanitizer build keeps shadow memory and quarantines freed blocks, so
// resident memory says nothing there.
bool MemoryIsMeaningful() { return std::getenv("WMS_SANITIZED") == nullptr; }

// `{"username":[0,0,...]}` of exactly `size` bytes (size is even).
std::string ArrayBody(size_t size) {
  // The opening takes 14 bytes, and the loop leaves room for one more ",0" and the closing "]}".
  // For size 20 it adds one pair to reach 16, the closing makes 18, and two spaces fill the rest.
  // A size below 16 would make the padding length wrap around.
  std::string body = R"({"username":[0)";
  while (body.size() + 2 + 3 <= size) body += ",0";
  body += "]}";
  body.append(size - body.size(), ' ');
  return body;
}

// Each test has its own database and launches the server itself, with the limits it wants to hit.
// The helpers that talk to the server need Start, or a direct assignment to server_, to have come
// first.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestDatabase::Available()) GTEST_SKIP() << "WMS_TEST_DSN_BASE unset";
    db_ = std::make_unique<TestDatabase>("engine");
  }

  // The reference stays valid until server_ is replaced or the test ends. Since the function
  // returns a value it can only use EXPECT, so a server that did not become ready marks the test
  // failed without stopping it.
  ServerProcess& Start(
      std::map<std::string, std::optional<std::string>> extra = {}) {
    ServerSettings settings = identitytest::ServerSettingsFor(*db_);
    for (auto& [key, value] : extra) settings.env[key] = value;
    server_ = std::make_unique<ServerProcess>(std::move(settings));
    EXPECT_TRUE(server_->WaitReady()) << server_->Stderr();
    return *server_;
  }

  int port() const { return server_->port(); }

  void ExpectHealthy() {
    HttpResponse health = Request(port(), "GET", "/api/health");
    EXPECT_EQ(health.status, 200);
  }

  // Declared before server_ so that it is destroyed after it, and the server does not lose its
  // database while still running.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<ServerProcess> server_;
};

// Sends `head` and then `body`, while reading the answer, as a client that
// does not wait for the server's verdict would.
std::string PostWhileReading(int port, const std::string& head,
                             const std::string& body) {
  Client client(port);
  // Sending has its own thread because the server may answer before it has taken the whole body; a
  // client that only sent could block on full buffers. If the head cannot be sent, the body is not
  // tried.
  std::thread sender([&] { client.Send(head) && client.Send(body); });
  std::string answer = client.ReadFor(20s);
  sender.join();
  return answer;
}

// "Connection: close" makes the server end the connection after answering, so a reader sees the
// end of the stream instead of waiting out its full time. The length is only what is announced; a
// caller may send less.
std::string LoginHead(size_t length) {
  return "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nContent-Type: "
         "application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

TEST_F(EngineTest, OversizedJsonBodiesCostLittleMemory) {
  ServerProcess& server = Start();
  // The baseline is taken before any request, so the growth measured later belongs to the bodies
  // sent.
  Memory idle = MemoryOf(server.pid());
  ASSERT_GT(idle.resident, 0);

  struct Case {
    size_t size;
    int status;
  };
  // The first two bodies are refused for their size. The 1 MiB body is let through and fails in
  // parsing instead, with some 524,000 zeros where a user name belongs.
  for (const Case& c :
       {Case{32u << 20, 413}, Case{8u << 20, 413}, Case{1u << 20, 400}}) {
    SCOPED_TRACE(c.size);
    std::string answer =
        PostWhileReading(port(), LoginHead(c.size), ArrayBody(c.size));
    EXPECT_EQ(StatusOf(answer), c.status) << answer;
  }
  // A chunked body is held to the same limit as it arrives.
  std::string chunk(64 * 1024, ' ');
  std::string chunked;
  for (int i = 0; i < 32; ++i) {
    // Chunk sizes are hexadecimal: 10000 is 65536 bytes, the size of chunk, so 32 of them carry 2
    // MiB. No closing zero-length chunk follows, so the 413 has to come before the body is
    // complete.
    chunked += "10000\r\n" + chunk + "\r\n";
  }
  std::string answer = PostWhileReading(
      port(),
      "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: "
      "chunked\r\n\r\n",
      chunked);
  EXPECT_EQ(StatusOf(answer), 413) << answer;

  Memory after = MemoryOf(server.pid());
  if (MemoryIsMeaningful()) {
    // Both figures are in KiB, so this allows 32 MiB of growth, which holding the largest body
    // whole would already use up.
    EXPECT_LT(after.peak - idle.resident, 32 * 1024)
        << "idle " << idle.resident << " KiB, peak " << after.peak << " KiB";
  }
  ExpectHealthy();
}

TEST_F(EngineTest, LargeBodyWithinItsLimitIsParsedUnderABudget) {
  // 67108864 is 64 MiB, so the 32 MiB body below passes the size limit and reaches the JSON
  // parser.
  ServerProcess& server = Start({{"HTTP_BODY_LIMIT", "67108864"}});
  Memory idle = MemoryOf(server.pid());
  const size_t size = 32u << 20;
  std::string answer =
      PostWhileReading(port(), LoginHead(size), ArrayBody(size));
  EXPECT_EQ(StatusOf(answer), 400) << answer;
  // The body has about 16.8 million values, so the parser must stop at its own count and not at
  // the size limit.
  EXPECT_NE(answer.find("json: more than 20000 values"), std::string::npos)
      << answer;
  // The body itself must be held once; nothing may grow with its values.
  Memory after = MemoryOf(server.pid());
  if (MemoryIsMeaningful()) {
    // The bound is 96 MiB: twice the body plus 32 MiB. Storing the values at even 16 bytes each
    // would take 256 MiB and break it.
    EXPECT_LT(after.peak - idle.resident, 2 * 32 * 1024 + 32 * 1024)
        << "idle " << idle.resident << " KiB, peak " << after.peak << " KiB";
  }
  ExpectHealthy();
}

TEST_F(EngineTest, SlowAndSilentClientsAreClosedWhileOthersAreServed) {
  Start({{"HTTP_HEADER_TIMEOUT", "1s"},
         {"HTTP_IDLE_TIMEOUT", "1s"},
         {"HTTP_BODY_TIMEOUT", "1s"},
         {"HTTP_WRITE_TIMEOUT", "1s"},
         {"HTTP_MIN_TRANSFER_RATE", "8388608"}});
  // Four times the 1 s deadlines, which leaves room for a busy machine while still telling a
  // closed connection from a forgotten one.
  constexpr auto kGrace = 4s;

  // Says nothing at all.
  Client silent(port());
  // Sends its header a byte at a time, slower than the deadline allows.
  Client trickling(port());
  std::atomic<bool> trickle_refused{false};
  // The header is 146 bytes, so at 100 ms each it would take over 14 s, far past the 1 s header
  // deadline. The thread ends early once a send fails.
  std::thread trickler([&] {
    std::string header = "GET /api/health HTTP/1.1\r\nHost: t\r\nX-Pad: " +
                         std::string(100, 'a') + "\r\n\r\n";
    for (char byte : header) {
      if (!trickling.Send(std::string_view(&byte, 1))) {
        trickle_refused = true;
        return;
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  // Declares a body and then sends it far too slowly.
  Client slow_body(port());
  // Only 12 of the 1000 announced bytes are sent, so the server is left waiting for the rest.
  ASSERT_TRUE(slow_body.Send(LoginHead(1000) + "{\"username\":"));
  // Gets an answer, then idles on the kept-alive connection.
  Client idle(port());
  ASSERT_TRUE(idle.Send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"));
  // The connection stays open after the answer, so this read lasts the full 500 ms, which is still
  // inside the 1 s idle timeout.
  EXPECT_EQ(StatusOf(idle.ReadFor(500ms)), 200);

  // Others are served meanwhile.
  ExpectHealthy();
  EXPECT_TRUE(silent.ClosedWithin(kGrace));
  EXPECT_TRUE(slow_body.ClosedWithin(kGrace));
  EXPECT_TRUE(idle.ClosedWithin(kGrace));
  // The trickler may still be sending on this client from its own thread; Send uses only the
  // descriptor and does not touch the closed flag that reading sets.
  EXPECT_TRUE(trickling.ClosedWithin(kGrace));
  trickler.join();
  ExpectHealthy();
}

TEST_F(EngineTest, ClientThatNeverReadsItsAnswerIsClosed) {
  std::string workdir = testsupport::MakeTempDir("engine-write");
  testsupport::WriteFile(workdir + "/uploads/big.bin",
                         std::string(64u << 20, 'x'));
  // Start has no parameter for the working directory, so the settings are put together here.
  ServerSettings settings = identitytest::ServerSettingsFor(*db_);
  settings.workdir = workdir;
  settings.env["HTTP_WRITE_TIMEOUT"] = "1s";
  // This is 32 MiB/s, which adds 2 s for the 64 MiB file to the 1 s timeout. The 5 s sleep below
  // therefore outlasts the deadline without a byte being read.
  settings.env["HTTP_MIN_TRANSFER_RATE"] = "33554432";
  server_ = std::make_unique<ServerProcess>(std::move(settings));
  ASSERT_TRUE(server_->WaitReady()) << server_->Stderr();

  Client reader(port());
  ASSERT_TRUE(reader.Send("GET /uploads/big.bin HTTP/1.1\r\nHost: t\r\n\r\n"));
  std::this_thread::sleep_for(5s);  // deadline: 1 s + 64 MiB at 32 MiB/s
  ExpectHealthy();
  // What can still be read is what was already in the socket buffers when the server gave up,
  // hence less than the whole file.
  std::string received = reader.ReadFor(10s);
  EXPECT_TRUE(reader.ClosedWithin(1s));
  EXPECT_LT(received.size(), size_t(64u << 20));
}

TEST_F(EngineTest, SaturationIsAnsweredWith503AndReadinessSaysSo) {
  // One running and two queued requests fill the server, so the fourth is the first to be refused.
  Start({{"HTTP_WORKER_THREADS", "1"}, {"HTTP_QUEUE_LIMIT", "2"}});
  std::string token =
      identitytest::Login(port(), "admin", identitytest::kAdminPassword);
  EXPECT_EQ(Request(port(), "GET", "/api/ready").body, R"({"status":"ready"})");

  // Every authenticated request now waits for the roles table.
  db_->Exec("LOCK TABLES user_roles WRITE");
  std::vector<std::future<HttpResponse>> blocked;
  for (int i = 0; i < 3; ++i) {  // one running, two waiting
    blocked.push_back(std::async(std::launch::async, [&] {
      return Request(port(), "GET", "/api/auth/me",
                     identitytest::Bearer(token));
    }));
    // The pause lets each request take its place, on the worker or in the queue, before the next
    // one is sent.
    std::this_thread::sleep_for(300ms);
  }
  HttpResponse shed =
      Request(port(), "GET", "/api/auth/me", identitytest::Bearer(token));
  EXPECT_TRUE(identitytest::IsFailure(shed, 503, "服务繁忙，请稍后重试"));
  // Readiness turns to 503 while health stays at 200: the server is alive, but has no room for
  // more work.
  HttpResponse ready = Request(port(), "GET", "/api/ready");
  EXPECT_EQ(ready.status, 503);
  ExpectHealthy();

  db_->Exec("UNLOCK TABLES");
  // Requests that were queued before the limit was reached must still be answered once the lock is
  // gone.
  for (auto& answer : blocked) EXPECT_EQ(answer.get().status, 200);
  EXPECT_EQ(Request(port(), "GET", "/api/ready").status, 200);
  // One line for the burst, not one per refused request.
  std::string log = server_->Stderr();
  EXPECT_NE(log.find("http: 503 for GET"), std::string::npos) << log;
}

TEST_F(EngineTest, RequestsWaitingForADatabaseConnectionGiveUp) {
  // More workers than the pool has connections, so that requests queue for
  // a connection rather than for a worker.
  Start({{"DB_ACQUIRE_TIMEOUT", "500ms"}, {"HTTP_WORKER_THREADS", "32"}});
  std::string token =
      identitytest::Login(port(), "admin", identitytest::kAdminPassword);
  db_->Exec("LOCK TABLES user_roles WRITE");
  // More requests than the pool has connections.
  std::vector<std::future<HttpResponse>> answers;
  for (int i = 0; i < 30; ++i) {
    answers.push_back(std::async(std::launch::async, [&] {
      return Request(port(), "GET", "/api/auth/me",
                     identitytest::Bearer(token));
    }));
  }
  // This is four times the acquire timeout, so requests without a connection have given up by now.
  // Those that hold one are waiting for the table lock and finish after it is released.
  std::this_thread::sleep_for(2s);
  db_->Exec("UNLOCK TABLES");
  int ok = 0, shed = 0;
  for (auto& future : answers) {
    HttpResponse answer = future.get();
    if (answer.status == 200) ++ok;
    if (identitytest::IsFailure(answer, 503, "服务繁忙，请稍后重试")) ++shed;
  }
  // An answer that is neither 200 nor the busy 503 is counted in neither, and so makes the sum
  // fall short of 30.
  EXPECT_EQ(ok + shed, 30);
  EXPECT_GE(shed, 1);
  EXPECT_NE(server_->Stderr().find("database: no connection free"),
            std::string::npos);
  ExpectHealthy();
}

TEST_F(EngineTest, SigtermLetsRequestsInFlightFinish) {
  ServerProcess& server = Start({{"SHUTDOWN_TIMEOUT", "10s"}});
  std::string token =
      identitytest::Login(port(), "admin", identitytest::kAdminPassword);
  Client idle(port());  // an idle keep-alive connection must not hold it up
  ASSERT_TRUE(idle.Send("GET /api/health HTTP/1.1\r\nHost: t\r\n\r\n"));
  EXPECT_EQ(StatusOf(idle.ReadFor(500ms)), 200);

  db_->Exec("LOCK TABLES user_roles WRITE");
  auto slow = std::async(std::launch::async, [&] {
    return Request(port(), "GET", "/api/auth/me", identitytest::Bearer(token));
  });
  // Gives the request time to reach the locked table, so that it is already in flight when the
  // signal arrives.
  std::this_thread::sleep_for(500ms);
  server.Signal(SIGTERM);
  EXPECT_TRUE(idle.ClosedWithin(3s));
  std::this_thread::sleep_for(500ms);
  // A fresh connection must fail while the slow request is still blocked, which shows that
  // listening stops before the remaining work is done.
  EXPECT_FALSE(Client(port()).connected()) << "still accepting";
  db_->Exec("UNLOCK TABLES");

  HttpResponse answer = slow.get();
  EXPECT_EQ(answer.status, 200);
  // Tells the client not to reuse a connection that the stopping server is about to end.
  EXPECT_EQ(answer.Header("Connection"), "close");
  EXPECT_EQ(server.WaitExit(10000), 0);
  // The request log reached its file before the exit.
  EXPECT_NE(server.Stdout().find("/api/auth/me"), std::string::npos)
      << server.Stdout();
}

TEST_F(EngineTest, HandledServerErrorsAreLoggedWithTheirCause) {
  Start();
  std::string token =
      identitytest::Login(port(), "admin", identitytest::kAdminPassword);
  int64_t organization = identitytest::CreateOrganization(*db_, "LOG-ORG");
  // Takes the table away under the running server, so that the query behind /api/units fails
  // inside its handler.
  db_->Exec("RENAME TABLE units TO units_gone");
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back("X-Organization-ID", std::to_string(organization));
  HttpResponse failed = Request(port(), "GET", "/api/units", headers);
  EXPECT_EQ(failed.status, 500);

  std::string log = server_->Stderr();
  const std::string line = "http: 500 GET /api/units: ";
  size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  // The search starts behind the prefix because its path already contains "units"; only a match in
  // the text after it shows that the cause was logged.
  EXPECT_NE(log.find("units", at + line.size()), std::string::npos) << log;
  // Searching from one character past the first match finds only a second copy of the line.
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged twice";
}

}  // namespace
