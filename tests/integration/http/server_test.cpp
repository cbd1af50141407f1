/*
 * Drives a real HTTP server over loopback sockets and checks the raw answers, from keep-alive and
 * pipelining to limits, redirects, static files and client addresses. The suite writes a small
 * file tree, fills one router and starts one shared server on it; tests then send hand-written
 * request bytes and compare status, headers and body. Tests that shut a server down or need other
 * settings start their own server on the same router. Teardown has to stop the shared server
 * before it frees the router and deletes the files.
 */
#include "http/server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "http/static_files.h"
#include "raw_client.h"

namespace http {
namespace {

namespace fs = std::filesystem;
using testing::Exchange;
using testing::RawConnection;
using testing::RawResponse;

// Requests are built around this number: 1024 body bytes are accepted, 1025 are refused.
constexpr uint64_t kBodyLimit = 1024;

// Several write chunks long, and no two chunks alike.
std::string LargeFileText() {
  std::string text(300 * 1024, '\0');
  // The pattern restarts every 251 bytes: index 250 gives 'q' (250 % 26 = 16) and index 251 gives
  // 'a' again. As 251 is prime, the restarts do not line up with power-of-two chunk sizes, so a
  // swapped or repeated chunk changes the text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 251 % 26);
  return text;
}

// More than a loopback socket takes at once, so the answer is sent in parts.
const std::string& LargeAnswerText() {
  // Built on first use and then shared by handler threads and the test; C++ makes the
  // initialization of a local static thread-safe. Whole copies of 300 KiB are appended until 16
  // MiB is reached, which takes 55 copies.
  static const std::string text = [] {
    std::string repeated;
    while (repeated.size() < 16 * 1024 * 1024) repeated += LargeFileText();
    return repeated;
  }();
  return text;
}

// A server on an ephemeral loopback port with a few routes, static files
// under /files, and a fallback that serves "index" for GET paths without a
// dot, like a single-page application.
class RunningServer {
 public:
  // Port 0 lets the system pick a free port, so several servers can run side by side. The router
  // is passed by reference, and the callers keep it alive longer than the server.
  RunningServer(const Router& router, std::vector<std::string> trusted = {})
      : server_(router, ServerOptions{.address = "127.0.0.1",
                                      .port = 0,
                                      .io_threads = 2,
                                      .worker_threads = 4,
                                      .body_limit = kBodyLimit,
                                      .trusted_proxies = std::move(trusted)}) {
    // Listening happens here and not on the thread, so port() is known when the constructor
    // returns and a failure reaches the caller as an exception. No thread exists yet at that
    // point, so throwing leaves nothing to join.
    auto listening = server_.Listen();
    if (!listening) throw std::runtime_error(listening.error().text());
    thread_ = std::thread([this] { server_.Run(); });
  }
  ~RunningServer() {
    // After Shutdown() the thread is already joined, and joining it again would throw; the
    // destructor then has nothing left to stop.
    if (!thread_.joinable()) return;
    server_.Stop();
    thread_.join();
  }
  uint16_t port() const { return server_.port(); }
  // Graceful: returns once the serving thread has.
  void Shutdown() {
    server_.Shutdown();
    thread_.join();
  }

 private:
  // Declared before the thread that runs it, so it is also destroyed after that thread object.
  Server server_;
  std::thread thread_;
};

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's files.
    files_ = fs::temp_directory_path() /
             ("http_server_test_" + std::to_string(::getpid()));
    fs::create_directories(files_ / "public");
    // Each digit equals its own offset, so a range answer shows directly which bytes were sent.
    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    std::ofstream(files_ / "public" / "a.txt") << "0123456789";
    // Lies next to the served directory, not in it, so the traversal test aims at a file that
    // really exists.
    std::ofstream(files_ / "secret.txt") << "secret";
    std::ofstream(files_ / "public" / "large.bin") << LargeFileText();

    router_ = new Router();
    router_->GET("/echo", [](Context& c) {
      c.Respond(
          200, "text/plain",
          "ip=" + c.client_ip() + " name=" + c.Query("name").value_or("-"));
    });
    router_->GET("/large", [](Context& c) {
      c.Respond(200, "application/octet-stream", LargeAnswerText());
    });
    router_->POST("/size", [](Context& c) {
      c.Respond(200, "text/plain", std::to_string(c.body().size()));
    });
    router_->GET("/boom", [](Context& c) {
      // Set before the throw so that a test can check that the header does not leak into the error
      // answer.
      c.SetResponseHeader("X-Partial", "yes");
      throw std::runtime_error("handler fault");
    });
    router_->Handle(
        "GET", "/inline",
        [](Context& c) { c.Respond(200, "application/json", R"({"a":1})"); },
        {}, {.execution = Execution::kInline});
    router_->GET("/api/materials",
                 [](Context& c) { c.Respond(200, "text/plain", "list"); });
    router_->PUT("/api/materials/:id", [](Context& c) {
      c.Respond(200, "text/plain", "put " + std::string(c.Param("id")));
    });
    Static(*router_, "/files", files_ / "public");
    // Answers only GET paths without a dot and leaves the context untouched otherwise. GET
    // /files/orders/42 gets "index", while GET /files/missing.png stays unanswered and ends as a
    // 404.
    router_->NoRoute([](Context& c) {
      if (c.method() == "GET" && c.path().find('.') == std::string::npos) {
        c.Respond(200, "text/html", "index");
      }
    });
    // Started last, once every route is registered, because requests are served from other threads
    // from here on.
    server_ = new RunningServer(*router_);
  }
  static void TearDownTestSuite() {
    // The server goes first: its destructor joins the serving thread, which may still use the
    // router and the files.
    delete server_;
    delete router_;
    fs::remove_all(files_);
  }

  static uint16_t port() { return server_->port(); }

  static fs::path files_;
  static Router* router_;
  static RunningServer* server_;
};

fs::path ServerTest::files_;
Router* ServerTest::router_ = nullptr;
RunningServer* ServerTest::server_ = nullptr;

TEST_F(ServerTest, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
  RawConnection connection(port());
  connection.Send("GET /echo?name=a+b HTTP/1.1\r\nHost: x\r\n\r\n");
  RawResponse first = connection.Read();
  EXPECT_EQ(first.status, 200);
  // The plus sign in the query is decoded to a space.
  EXPECT_EQ(first.body, "ip=127.0.0.1 name=a b");
  EXPECT_TRUE(first.has("date"));

  // Three requests in one write. "hello" runs straight into the next GET, so the server must cut
  // the body at exactly 5 bytes, and the inline answer must not change places with those of the
  // routes around it.
  connection.Send(
      "GET /inline HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
      "GET /api/materials HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(connection.Read().body, R"({"a":1})");
  EXPECT_EQ(connection.Read().body, "5");
  RawResponse last = connection.Read();
  EXPECT_EQ(last.body, "list");
  EXPECT_EQ(last.header("connection"), "close");
  EXPECT_TRUE(connection.ClosedByServer());
}

// Answers are sent by the worker that made them when the socket takes them
// at once, by the I/O thread otherwise; either way the bytes arrive whole,
// in order, and the connection serves its next request.
TEST_F(ServerTest, AnswersArriveWholeOnBusyKeepAliveConnections) {
  constexpr int kClients = 8;
  constexpr int kRequestsEach = 200;
  std::vector<std::thread> clients;
  std::atomic<int> wrong{0};
  for (int client = 0; client < kClients; ++client) {
    // Captures the client number by value, since the loop variable changes while the thread runs.
    // Failures are counted in an atomic and checked once after the joins; each name is unique, so
    // an answer meant for another request counts as wrong.
    clients.emplace_back([client, &wrong] {
      RawConnection connection(port());
      for (int i = 0; i < kRequestsEach; ++i) {
        std::string name = std::to_string(client) + "-" + std::to_string(i);
        connection.Send("GET /echo?name=" + name +
                        " HTTP/1.1\r\nHost: x\r\n\r\n");
        if (connection.Read().body != "ip=127.0.0.1 name=" + name) ++wrong;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(wrong.load(), 0);

  RawConnection slow_reader(port());
  slow_reader.Send("GET /large HTTP/1.1\r\nHost: x\r\n\r\n");
  // Gives the server time to fill the socket buffers while nobody reads, so the rest of the answer
  // has to wait until the socket takes more.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RawResponse large = slow_reader.Read();
  EXPECT_EQ(large.status, 200);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of more than 16 MiB on a
  // mismatch.
  EXPECT_TRUE(large.body == LargeAnswerText())
      << "the large answer differs; " << large.body.size() << " bytes";
  slow_reader.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(slow_reader.Read().body, "ip=127.0.0.1 name=-");
}

// A connection whose last answer came from a worker waits for its next
// request without the I/O thread; shutdown must still find and close it.
TEST_F(ServerTest, ShutdownClosesConnectionsIdleAfterAWorkersAnswer) {
  // A server of its own, since shutting down the shared one would break the tests that follow.
  RunningServer server(*router_);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    idle.back()->Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    // Reading the full answer first makes sure that the connection is idle, not in flight, when
    // shutdown begins.
    ASSERT_EQ(idle.back()->Read().status, 200);
  }
  // Within the few seconds a read waits, not the 20 that shutdown gives
  // connections in flight.
  server.Shutdown();
  for (auto& connection : idle) EXPECT_TRUE(connection->ClosedByServer());
}

TEST_F(ServerTest, RecoversFromHandlerExceptionWithEmptyServerError) {
  RawConnection connection(port());
  connection.Send("GET /boom HTTP/1.1\r\nHost: x\r\n\r\n");
  RawResponse failed = connection.Read();
  EXPECT_EQ(failed.status, 500);
  // The exception text "handler fault" must not reach the client, and the explicit zero length
  // lets the connection go on to the next request.
  EXPECT_EQ(failed.body, "");
  EXPECT_EQ(failed.header("content-length"), "0");
  EXPECT_FALSE(failed.has("x-partial"));
  EXPECT_FALSE(failed.has("content-type"));

  connection.Send("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(connection.Read().status, 200);
}

TEST_F(ServerTest, HeadAnswersCarryLengthButNoBody) {
  RawConnection connection(port());
  connection.Send("HEAD /files/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  RawResponse head = connection.Read(true);
  EXPECT_EQ(head.status, 200);
  // The size of a.txt, as a GET would announce it, although no body follows.
  EXPECT_EQ(head.header("content-length"), "10");
  // Any stray body bytes would be read as the next status line.
  connection.Send("GET /files/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  RawResponse get = connection.Read();
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "0123456789");
}

TEST_F(ServerTest, RefusesBadRequestsAndCloses) {
  struct Case {
    std::string request;
    int status;
  };
  // The 1025 case is refused on its header alone, as no body is sent. The chunked case announces
  // no total: 400 is hexadecimal for 1024, which just fits, and the one-byte chunk after it goes
  // over the limit. The last case exceeds the header limit with a 70 KiB value.
  const std::vector<Case> cases = {
      {"GARBAGE\r\n\r\n", 400},
      {"GET /x HTTP/1.1 extra\r\n\r\n", 400},
      {"GET /bad%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET relative HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
      {"POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: 1025\r\n\r\n", 413},
      {"POST /size HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "400\r\n" +
           std::string(1024, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n",
       413},
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'x') +
           "\r\n\r\n",
       431},
  };
  for (const Case& c : cases) {
    // Each case needs a new connection because the server closes it after refusing.
    RawConnection connection(port());
    connection.Send(c.request);
    RawResponse response = connection.Read();
    // Cut to 60 characters so that a failure does not print the 70 KiB header.
    EXPECT_EQ(response.status, c.status) << c.request.substr(0, 60);
    EXPECT_EQ(response.header("connection"), "close");
    EXPECT_TRUE(connection.ClosedByServer()) << c.request.substr(0, 60);
  }
}

TEST_F(ServerTest, AcceptsBodyAtLimitAndAnswersOversizeBodyAlreadySent) {
  EXPECT_EQ(Exchange(port(),
                     "POST /size HTTP/1.1\r\nHost: x\r\n"
                     "Content-Length: 1024\r\n\r\n" +
                         std::string(1024, 'x'))
                .body,
            "1024");
  // The client sends the whole body before it reads; the refusal still
  // arrives and the connection ends.
  RawConnection connection(port());
  connection.Send(
      "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: 200000"
      "\r\n\r\n" +
      std::string(200000, 'x'));
  EXPECT_EQ(connection.Read().status, 413);
  EXPECT_TRUE(connection.ClosedByServer());
}

TEST_F(ServerTest, SendsContinueBeforeReadingAnExpectedBody) {
  RawConnection connection(port());
  connection.Send(
      "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
      "Expect: 100-continue\r\n\r\n");
  // The body is held back until this interim answer arrives; a server that waited for the body
  // first would leave both sides waiting. The second read then gets the final answer.
  EXPECT_EQ(connection.Read().status, 100);
  connection.Send("abc");
  EXPECT_EQ(connection.Read().body, "3");
}

TEST_F(ServerTest, RedirectsTrailingSlashKeepingQuery) {
  RawResponse get = Exchange(
      port(),
      "GET /api/materials/?limit=5&q=a%20b HTTP/1.1\r\nHost: x\r\n\r\n");
  // GET gets 301, while PUT below gets 307, which obliges the client to repeat the same method and
  // body. The query is copied as sent, so %20 stays encoded.
  EXPECT_EQ(get.status, 301);
  EXPECT_EQ(get.header("location"), "/api/materials?limit=5&q=a%20b");
  RawResponse put = Exchange(port(),
                             "PUT /api/materials/5/ HTTP/1.1\r\nHost: x\r\n"
                             "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(put.status, 307);
  EXPECT_EQ(put.header("location"), "/api/materials/5");
  // The path is registered for PUT only, and another method on it gets a 404, not a 405.
  EXPECT_EQ(Exchange(port(),
                     "DELETE /api/materials/5 HTTP/1.1\r\nHost: x\r\n"
                     "\r\n")
                .body,
            "404 page not found");
}

TEST_F(ServerTest, ServesStaticFilesWithConditionsAndRanges) {
  RawResponse whole =
      Exchange(port(), "GET /files/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "0123456789");
  EXPECT_EQ(whole.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(whole.header("accept-ranges"), "bytes");

  // Sends back the tag the server has just issued, so the test does not depend on how tags are
  // formed.
  RawResponse cached = Exchange(
      port(), "GET /files/a.txt HTTP/1.1\r\nHost: x\r\nIf-None-Match: " +
                  whole.header("etag") + "\r\n\r\n");
  EXPECT_EQ(cached.status, 304);
  EXPECT_FALSE(cached.has("content-length"));

  RawResponse partial = Exchange(
      port(),
      "GET /files/a.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=3-5\r\n\r\n");
  EXPECT_EQ(partial.status, 206);
  // Both ends of a range are inclusive, so 3-5 is three bytes.
  EXPECT_EQ(partial.body, "345");
  EXPECT_EQ(partial.header("content-range"), "bytes 3-5/10");

  RawResponse unsatisfiable = Exchange(
      port(),
      "GET /files/a.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=20-\r\n\r\n");
  // Offset 20 lies past the end of the ten-byte file; the answer then names only the total size.
  EXPECT_EQ(unsatisfiable.status, 416);
  EXPECT_EQ(unsatisfiable.header("content-range"), "bytes */10");

  RawResponse large =
      Exchange(port(), "GET /files/large.bin HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(large.body.size(), 300u * 1024);
  EXPECT_TRUE(large.body == LargeFileText());
}

TEST_F(ServerTest, StaticPrefixRefusesTraversalAndDeclinesMissingFiles) {
  // The same step upwards, written plainly, with encoded dots, with an encoded slash and with an
  // encoded backslash; the last target hides a zero byte before a second extension. The empty body
  // shows that no file content got out.
  for (std::string target : {"/files/../secret.txt", "/files/%2e%2e/secret.txt",
                             "/files/%2E%2E%2Fsecret.txt",
                             "/files/..%5csecret.txt", "/files/a.txt%00.png"}) {
    RawResponse response =
        Exchange(port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(response.status, 404) << target;
    EXPECT_EQ(response.body, "") << target;
  }
  // Declined to the fallback: a path without a dot gets the application,
  // a missing file an empty 404; no route at all gets the plain-text 404.
  EXPECT_EQ(
      Exchange(port(), "GET /files/orders/42 HTTP/1.1\r\nHost: x\r\n\r\n").body,
      "index");
  RawResponse missing =
      Exchange(port(), "GET /files/missing.png HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");
  RawResponse unmatched =
      Exchange(port(), "POST /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(unmatched.status, 404);
  EXPECT_EQ(unmatched.body, "404 page not found");
}

TEST_F(ServerTest, IgnoresForwardingHeadersFromUntrustedPeers) {
  std::string request =
      "GET /echo HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 6.6.6.6, 1.2.3.4\r\n"
      "X-Real-IP: 5.5.5.5\r\n\r\n";
  EXPECT_EQ(Exchange(port(), request).body, "ip=127.0.0.1 name=-");
  RunningServer behind_proxy(*router_, {"127.0.0.1"});
  EXPECT_EQ(Exchange(behind_proxy.port(), request).body, "ip=1.2.3.4 name=-");
}

TEST(ServerListenTest, ReportsPortInUseAndBadSettingsAsErrors) {
  Router router;
  // Neither server is run: listening alone takes the port. This one stays in scope so that the
  // port is still taken when the second one tries it.
  Server first(router, {.address = "127.0.0.1", .port = 0});
  ASSERT_TRUE(first.Listen().has_value());
  Server second(router, {.address = "127.0.0.1", .port = first.port()});
  auto taken = second.Listen();
  ASSERT_FALSE(taken.has_value());
  EXPECT_NE(taken.error().text().find("in use"), std::string::npos)
      << taken.error().text();

  Server bad_proxy(
      router,
      {.address = "127.0.0.1", .port = 0, .trusted_proxies = {"not-an-ip"}});
  // A proxy entry that is not an address is reported by Listen() as an error, like a port in use,
  // and not ignored.
  EXPECT_FALSE(bad_proxy.Listen().has_value());
}

}  // namespace
}  // namespace http
