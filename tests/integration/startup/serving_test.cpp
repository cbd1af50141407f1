// What a browser or client sees of the frontend, uploads and the engine's
// own answers, over real sockets against the real binary.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http_client.h"
#include "server_process.h"
#include "shared_server.h"
#include "test_database.h"

namespace {

using testsupport::HttpResponse;
using testsupport::Request;
using testsupport::ServerProcess;
using testsupport::ServerSettings;
using testsupport::TestDatabase;

// Stands for the single-page frontend; a body equal to this text means that the request was
// answered with index.html.
constexpr char kIndex[] = "<!doctype html><title>index</title>";

// The set-up lays out a working directory with frontend, uploads and one file outside both, then
// starts a single server process in it. The tests share that process and leave the files alone, so
// they do not depend on each other's order.
class ServingTest : public testsupport::SharedServerTest<ServingTest> {
 protected:
  static void SetUpTestSuite() {
    TestDatabase* db = OpenDatabase("serving");
    if (db == nullptr) return;
    std::string workdir = testsupport::MakeTempDir("serving");
    testsupport::WriteFile(workdir + "/frontend/dist/index.html", kIndex);
    testsupport::WriteFile(workdir + "/frontend/dist/assets/app.js",
                           "console.log(1);");
    // Lies directly in dist and is requested as /web/web-only.txt, which shows that /web maps onto
    // dist itself.
    testsupport::WriteFile(workdir + "/frontend/dist/web-only.txt", "web");
    // Sixteen bytes in which each one names its own position in hexadecimal, so a range can be
    // read off the body. It is no real image, so the image/png type cannot come from the content.
    testsupport::WriteFile(workdir + "/uploads/images/a.png",
                           "0123456789abcdef");
    // Lies next to the served directories, not in them. Its text is what the escape test looks for
    // in the answers.
    testsupport::WriteFile(workdir + "/secret.txt", "outside");
    ServerSettings settings;
    settings.workdir = workdir;
    // The body limit is set low so that a small request can exceed it.
    settings.env = {{"DB_DSN", db->Dsn()},
                    {"JWT_SECRET", "serving-test-key"},
                    {"DEFAULT_ADMIN_PASSWORD", "serving-admin"},
                    {"DEFAULT_USER_PASSWORD", "serving-user"},
                    {"HTTP_BODY_LIMIT", "4096"}};
    StartServer(settings);
  }

  static HttpResponse Get(const std::string& target,
                          const testsupport::HeaderList& headers = {}) {
    return Request(server_->port(), "GET", target, headers);
  }
};

TEST_F(ServingTest, HealthIsABareObjectWithoutToken) {
  HttpResponse r = Get("/api/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"status":"ok"})");
  EXPECT_NE(r.Header("Content-Type").find("application/json"),
            std::string::npos);
}

TEST_F(ServingTest, FrontendRoutesAndFallback) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;  // nullptr: index.html
  };
  // A GET for a path without a file extension gets index.html, so that the frontend's own routes
  // survive a reload. /inventory/app.js has an extension and gets a 404, since a script answered
  // with HTML would only fail later in the browser. Paths under /api and other methods never fall
  // back. Misses under /uploads, /web and /assets have an empty body instead of the text, and a
  // directory such as /uploads/images counts as a miss.
  for (const Case& c : std::initializer_list<Case>{
           {"GET", "/", 200, nullptr},
           {"GET", "/inventory/list", 200, nullptr},
           {"GET", "/web/orders/42", 200, nullptr},
           {"GET", "/web/web-only.txt", 200, "web"},
           {"GET", "/assets/app.js", 200, "console.log(1);"},
           {"GET", "/uploads/images/a.png", 200, "0123456789abcdef"},
           {"GET", "/inventory/app.js", 404, "404 page not found"},
           {"GET", "/api/nothing", 404, "404 page not found"},
           {"GET", "/api", 404, "404 page not found"},
           {"POST", "/inventory", 404, "404 page not found"},
           {"DELETE", "/api/health", 404, "404 page not found"},
           {"GET", "/uploads/missing.png", 404, ""},
           {"GET", "/uploads/images", 404, ""},
           {"GET", "/web/missing.js", 404, ""},
           {"GET", "/assets/missing.css", 404, ""},
       }) {
    HttpResponse r = Request(server_->port(), c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(r.body, c.body ? c.body : kIndex) << c.method << " " << c.target;
  }
  HttpResponse index = Get("/inventory/list");
  EXPECT_NE(index.Header("Content-Type").find("text/html"), std::string::npos);
}

TEST_F(ServingTest, TrailingSlashRedirects) {
  // Only the slash goes away; the query has to survive the redirect.
  HttpResponse get = Get("/api/health/?x=1");
  EXPECT_EQ(get.status, 301);
  EXPECT_EQ(get.Header("Location"), "/api/health?x=1");
}

TEST_F(ServingTest, StaticFilesHonourConditionsAndRanges) {
  HttpResponse full = Get("/uploads/images/a.png");
  ASSERT_EQ(full.status, 200);
  EXPECT_EQ(full.Header("Content-Type"), "image/png");
  // The server's own time is sent back unchanged, so an equal time must count as not modified.
  std::string modified = full.Header("Last-Modified");
  ASSERT_FALSE(modified.empty());
  EXPECT_EQ(
      Get("/uploads/images/a.png", {{"If-Modified-Since", modified}}).status,
      304);
  std::string etag = full.Header("ETag");
  // An ETag is optional here, but if one is sent it has to work as a condition.
  if (!etag.empty()) {
    EXPECT_EQ(Get("/uploads/images/a.png", {{"If-None-Match", etag}}).status,
              304);
  }

  // Both ends of a range are inclusive, so 2-5 is four bytes. The forms below ask for the last
  // three bytes, which are "def", and for a start at 99, past the 16 bytes there are.
  HttpResponse part = Get("/uploads/images/a.png", {{"Range", "bytes=2-5"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "2345");
  EXPECT_EQ(part.Header("Content-Range"), "bytes 2-5/16");
  EXPECT_EQ(Get("/uploads/images/a.png", {{"Range", "bytes=-3"}}).body, "def");
  EXPECT_EQ(Get("/uploads/images/a.png", {{"Range", "bytes=99-"}}).status, 416);

  HttpResponse head = Request(server_->port(), "HEAD", "/uploads/images/a.png");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

TEST_F(ServingTest, NoWayOutOfServedDirectories) {
  // The targets try plain and percent-encoded dots, encoded slashes and backslashes, a NUL byte
  // and a bare directory. Which status refuses them is left open, so a redirect passes as well as
  // an error; only a 200 or the text of the outside file fails.
  for (const char* target :
       {"/uploads/../secret.txt", "/uploads/%2e%2e/secret.txt",
        "/uploads/%2E%2E/%2E%2E/secret.txt", "/uploads/..%2fsecret.txt",
        "/uploads/images/..%5c..%5csecret.txt", "/uploads/%00a.png",
        "/web/..%2f..%2fsecret.txt", "/assets/../../secret.txt",
        "/uploads/images/"}) {
    HttpResponse r = Get(target);
    EXPECT_NE(r.body, "outside") << target;
    EXPECT_NE(r.status, 200) << target;
  }
}

TEST_F(ServingTest, BadInputGetsErrorAnswersAndServerLives) {
  // Twice the limit of 4096 bytes set for this suite.
  std::string big(8192, 'x');
  HttpResponse too_big =
      Request(server_->port(), "POST", "/api/anything", {}, big);
  EXPECT_EQ(too_big.status, 413);

  // Sent over a raw socket because this is not a request line at all.
  std::string malformed =
      testsupport::RawExchange(server_->port(), "GARBAGE\r\n\r\n");
  EXPECT_NE(malformed.find(" 400 "), std::string::npos) << malformed;

  // The header value is 1048576 characters long. The server may answer with an error or just close
  // the connection, so the check only rules out a 200, and an empty answer passes.
  std::string huge_header = "GET /api/health HTTP/1.1\r\nHost: x\r\nX-Big: " +
                            std::string(1 << 20, 'a') + "\r\n\r\n";
  std::string answer = testsupport::RawExchange(server_->port(), huge_header);
  EXPECT_EQ(answer.find(" 200 "), std::string::npos);

  // Two requests go out together on one connection. The first leaves it open, and the second asks
  // to close it so that the exchange comes to an end.
  std::string two = testsupport::RawExchange(
      server_->port(),
      "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  size_t first = two.find(R"({"status":"ok"})");
  ASSERT_NE(first, std::string::npos);
  // The search starts one past the first match, so the same answer cannot be counted twice.
  EXPECT_NE(two.find(R"({"status":"ok"})", first + 1), std::string::npos);

  // The same process still answers after all of the input above.
  EXPECT_EQ(Get("/api/health").status, 200);
}

TEST_F(ServingTest, EveryRequestIsLoggedOnStdout) {
  Get("/api/health?probe=log-line");
  // The request log is buffered; give it its flush interval.
  std::string out;
  // Looks up to 40 times, 100 ms apart, which is about four seconds at worst, and stops as soon as
  // the path appears.
  for (int i = 0; i < 40 && out.find("/api/health") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out = server_->Stdout();
  }
  EXPECT_NE(out.find("/api/health"), std::string::npos) << out;
}

}  // namespace
