#pragma once

#include <string_view>

namespace util {

// Strips Unicode white space from both ends, so full-width blanks typed by
// Chinese users go as well as ASCII ones.
std::string_view TrimSpace(std::string_view text);

// Strips spaces and tabs, the optional white space around HTTP fields.
std::string_view TrimBlanks(std::string_view text);

// ASCII letters compared without case, as HTTP header names and tokens are.
// Boost.Beast's iequals reads one byte past its arguments when the case
// differs, which a view at the end of a buffer must not allow.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace util
