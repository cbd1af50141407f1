/*
 * Formats one rule failure and appends it to the caller's text, writing a newline only between
 * entries, so none trails.
 */
#include "json/validator.h"

namespace json::detail {

void AppendViolation(std::string& lines, std::string_view name_space,
                     std::string_view field, std::string_view tag) {
  if (!lines.empty()) lines += '\n';
  lines += "Key: '";
  lines += name_space;
  lines += "' Error:Field validation for '";
  lines += field;
  lines += "' failed on the '";
  lines += tag;
  lines += "' tag";
}

}  // namespace json::detail
