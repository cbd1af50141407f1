#pragma once

#include <fmt/format.h>

#include <string_view>

namespace util {

// One line on standard error, prefixed with the local date and time
// ("2026/10/08 09:30:00 "), written whole so threads do not interleave.
void LogLine(std::string_view message);

template <typename... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Logs the line and ends the process with status 1.
[[noreturn]] void Fatal(std::string_view message);

}  // namespace util
