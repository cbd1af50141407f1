/*
 * Checks that RequestLog writes each record as one complete line to a file descriptor, with
 * control characters escaped and nothing lost at destruction. The fixture supplies a pipe: the log
 * writes to one end, and the test reads the other until it is closed. The log must be destroyed
 * before the writing end is closed, and that end closed before a reader can finish.
 */
#include "http/request_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace http {
namespace {

using namespace std::chrono_literals;

// The lines of `text`, each without its "\n"; an unterminated tail is left
// out.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != text.npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Gives each test a new pipe. A value of -1 in fds_[1] means the writing end is already closed.
class RequestLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }

  // Everything written once the writing end is closed.
  std::string ReadAll() {
    ::close(fds_[1]);
    // Keeps TearDown from closing the same descriptor twice.
    fds_[1] = -1;
    std::string text;
    char chunk[4096];
    ssize_t count;
    // read returns 0 only after the writing end is closed; with it open, the loop would block once
    // the pipe is empty.
    while ((count = ::read(fds_[0], chunk, sizeof chunk)) > 0) {
      text.append(chunk, size_t(count));
    }
    return text;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(RequestLogTest, WritesWholeEscapedLinesAndFlushesOnDestruction) {
  {
    // The inner block destroys the log before ReadAll runs, so the lines must have been flushed by
    // then.
    RequestLog log(fds_[1]);
    log.Record({std::chrono::system_clock::now(), 404, 1500us, "10.0.0.1",
                "GET", "/api/nothing"});
    log.Record({std::chrono::system_clock::now(), 200, 2ms, "10.0.0.2", "GET",
                "/x\n2026/01/01 00:00:00 | 200 | forged"});
  }
  std::string text = ReadAll();
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_TRUE(
      lines[0].ends_with(" | 404 | 1.500ms | 10.0.0.1 | GET \"/api/nothing\""))
      << lines[0];
  // The newline in the path must appear as \x0a, or the text after it would pass for a record of
  // its own.
  EXPECT_NE(lines[1].find(R"("/x\x0a2026/01/01)"), std::string::npos)
      << lines[1];
}

TEST_F(RequestLogTest, KeepsLinesOfConcurrentWritersWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 2000;
  // Drains the pipe meanwhile so the flusher never blocks on it.
  std::string text;
  // Only this thread touches text until it is joined.
  std::thread reader([this, &text] {
    char chunk[65536];
    ssize_t count;
    while ((count = ::read(fds_[0], chunk, sizeof chunk)) > 0) {
      text.append(chunk, size_t(count));
    }
  });
  {
    RequestLog log(fds_[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&log, t] {
        std::string path = "/" + std::string(100, char('a' + t));
        for (int i = 0; i < kLinesEach; ++i) {
          log.Record({std::chrono::system_clock::now(), 200, 1ms, "1.2.3.4",
                      "GET", path});
        }
      });
    }
    // The writers hold a reference to log, so they must finish before the block destroys it.
    for (std::thread& writer : writers) writer.join();
  }
  ::close(fds_[1]);
  // Closing comes before the join, since the reader waits for end of file.
  fds_[1] = -1;
  reader.join();

  std::vector<std::string> lines = SplitLines(text);
  for (const std::string& line : lines) {
    ASSERT_GE(line.size(), 2u);
    // The last character is the closing quote, so the one before it is the path's letter. All 100
    // letters must match it, which fails if two writers' lines mix.
    char letter = line[line.size() - 2];
    EXPECT_TRUE(line.ends_with("GET \"/" + std::string(100, letter) + "\""))
        << line;
  }
  // 4 threads with 2000 lines each must give 8000 lines, none dropped.
  EXPECT_EQ(lines.size(), size_t(kThreads * kLinesEach));
}

}  // namespace
}  // namespace http
