#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace http {

struct RequestRecord {
  std::chrono::system_clock::time_point time;
  int status = 0;
  std::chrono::steady_clock::duration latency{};
  std::string_view client_ip;
  std::string_view method;
  std::string_view path;
};

// One line per request to a file descriptor (standard output). Lines are
// buffered and written by a background thread at least once a second or
// when the buffer fills, so request threads never wait on the descriptor and
// lines never interleave. If the descriptor stalls, lines beyond a cap are
// dropped and counted rather than held without bound.
class RequestLog {
 public:
  explicit RequestLog(int fd);
  ~RequestLog();  // writes what is pending
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Record(const RequestRecord& record);

 private:
  void FlushLoop();
  void WriteAll(std::string_view text) const;

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  size_t dropped_ = 0;
  bool stopping_ = false;
  std::thread flusher_;
};

}  // namespace http
