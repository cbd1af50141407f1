/*
 * Converts between time_t and HTTP date text, by way of a UTC std::tm.
 */
#include "http/http_date.h"

#include <array>

namespace http {

std::string FormatHttpDate(std::time_t time) {
  std::tm utc;
  gmtime_r(&time, &utc);
  char text[40];
  size_t length =
      std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, length);
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  static constexpr std::array<const char*, 3> kFormats = {
      "%a, %d %b %Y %H:%M:%S GMT",
      "%A, %d-%b-%y %H:%M:%S GMT",
      "%a %b %e %H:%M:%S %Y",
  };
  // strptime needs a terminating null, which a string_view does not promise.
  std::string terminated(text);
  for (const char* format : kFormats) {
    std::tm utc{};
    const char* end = strptime(terminated.c_str(), format, &utc);
    // The format must use up the whole text, so trailing characters reject a date.
    if (end != nullptr && *end == '\0') return timegm(&utc);
  }
  return std::nullopt;
}

}  // namespace http
