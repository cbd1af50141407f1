#pragma once

#include <string_view>

namespace util {

// Strips Unicode white space from both ends, so full-width blanks typed by
// Chinese users go as well as ASCII ones.
std::string_view TrimSpace(std::string_view text);

// Strips spaces and tabs, the optional white space around HTTP fields.
std::string_view TrimBlanks(std::string_view text);

}  // namespace util
