#pragma once

#include <string>
#include <string_view>

namespace repository {

// The LIKE clause for a "contains" search; its pattern comes from
// ContainsPattern. '!' is the escape character rather than '\', whose meaning
// in a literal depends on the server's SQL mode.
inline constexpr char kLikeContains[] = "LIKE ? ESCAPE '!'";

// A pattern matching `text` anywhere, with '%' and '_' in it meaning
// themselves: a code such as "A_1" must not also find "AB1".
inline std::string ContainsPattern(std::string_view text) {
  std::string pattern = "%";
  pattern.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace repository
