/*
 * Formats each request record into a text line on the calling thread and leaves the writing to one
 * background thread. Record builds the line in a thread-local string and takes the mutex only to
 * append it to pending_; FlushLoop swaps that buffer out and writes it with the mutex released.
 * The mutex guards pending_, dropped_ and stopping_. The destructor sets stopping_ and joins,
 * which gives the loop one last pass.
 */
#include "http/request_log.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace http {
namespace {

constexpr size_t kFlushAt = 64 * 1024;
constexpr size_t kPendingCap = 8 * 1024 * 1024;
constexpr auto kFlushInterval = std::chrono::seconds(1);

// "2026/10/08 09:30:00", local time like the rest of the log; formatted once
// per second per thread.
std::string_view LocalTimeText(std::chrono::system_clock::time_point time) {
  thread_local std::time_t cached_second = -1;
  thread_local char text[32];
  thread_local size_t length = 0;
  std::time_t second = std::chrono::system_clock::to_time_t(time);
  if (second != cached_second) {
    std::tm local;
    localtime_r(&second, &local);
    length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    cached_second = second;
  }
  // The view points into this thread's buffer, which a later call may overwrite, so it has to be
  // copied before the next call, as Record does.
  return std::string_view(text, length);
}

void AppendNumber(std::string& out, uint64_t value) {
  fmt::format_int text(value);
  out.append(text.data(), text.size());
}

// "1.234ms"
void AppendMilliseconds(std::string& out,
                        std::chrono::steady_clock::duration latency) {
  auto micros = uint64_t(
      std::chrono::duration_cast<std::chrono::microseconds>(latency).count());
  AppendNumber(out, micros / 1000);
  // Dividing digit by digit keeps leading zeros: 5007 microseconds give 5, then 0, 0 and 7, so
  // "5.007ms".
  char fraction[5] = {'.', char('0' + micros / 100 % 10),
                      char('0' + micros / 10 % 10), char('0' + micros % 10),
                      'm'};
  out.append(fraction, sizeof fraction);
  out += 's';
}

// In quotes with control characters, quotes and backslashes escaped, so a
// decoded path cannot forge a line; other bytes (UTF-8 text) stay as they
// are.
void AppendQuoted(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass the "< 0x20" test below; as
    // unsigned they stay out of the escape branch.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

// The thread starts inside the initializer list, so flusher_ has to stay the last member declared:
// FlushLoop uses all the others at once.
RequestLog::RequestLog(int fd) : fd_(fd), flusher_([this] { FlushLoop(); }) {}

RequestLog::~RequestLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  flusher_.join();
}

void RequestLog::Record(const RequestRecord& record) {
  thread_local std::string line;
  line.clear();
  line += LocalTimeText(record.time);
  line += " | ";
  AppendNumber(line, uint64_t(record.status));
  line += " | ";
  AppendMilliseconds(line, record.latency);
  line += " | ";
  line += record.client_ip;
  line += " | ";
  line += record.method;
  line += ' ';
  AppendQuoted(line, record.path);
  line += '\n';
  bool full;
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() + line.size() > kPendingCap) {
      ++dropped_;
      return;
    }
    pending_ += line;
    // Decided under the lock but signalled after it, so the woken thread does not run straight
    // into a held mutex.
    full = pending_.size() >= kFlushAt;
  }
  if (full) wake_.notify_one();
}

void RequestLog::FlushLoop() {
  std::string writing;
  std::unique_lock lock(mutex_);
  while (true) {
    // A timeout also falls through, which is how a few lines get written within the interval; with
    // nothing pending, WriteAll simply returns.
    wake_.wait_for(lock, kFlushInterval,
                   [this] { return stopping_ || pending_.size() >= kFlushAt; });
    writing.swap(pending_);
    size_t dropped = std::exchange(dropped_, 0);
    // Read in the same locked section as the swap, so the final pass holds every line appended
    // before stopping_ was set.
    bool stop = stopping_;
    lock.unlock();
    if (dropped > 0) {
      writing += fmt::format("request log: {} lines dropped\n", dropped);
    }
    WriteAll(writing);
    writing.clear();
    if (stop) return;
    lock.lock();
  }
}

void RequestLog::WriteAll(std::string_view text) const {
  while (!text.empty()) {
    ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Any other error gives up the rest of this batch; the loop goes on with the next one.
    if (written <= 0) return;
    text.remove_prefix(size_t(written));
  }
}

}  // namespace http
