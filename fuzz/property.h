#pragma once

// A property every input must keep; a broken one aborts, so libFuzzer
// records the input like any other crash.

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace fuzz {

inline void Require(
    bool holds, std::string_view property,
    std::source_location where = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "%s:%u: property broken: %.*s\n", where.file_name(),
               unsigned(where.line()), int(property.size()), property.data());
  std::abort();
}

// The input as text.
inline std::string_view Text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// True when `part` lies inside `whole` (a view into it).
inline bool Within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() &&
         part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace fuzz
