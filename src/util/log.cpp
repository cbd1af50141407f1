/*
 * Builds a timestamped line and writes it straight to the standard error descriptor, without stdio
 * buffering.
 */
#include "util/log.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace util {

void LogLine(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char prefix[32];
  size_t length =
      std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(prefix, length);
  line += message;
  // The prefix is already in `line`, so back() has a character even for an empty message.
  if (line.back() != '\n') line += '\n';
  // One write call per line keeps concurrent lines whole.
  size_t written = 0;
  // A short write resumes where it stopped; an error drops the rest.
  while (written < line.size()) {
    ssize_t n =
        ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
}

void Fatal(std::string_view message) {
  LogLine(message);
  std::exit(1);
}

}  // namespace util
