/*
 * Splits a field's tag string into its parts, taking one key:"value" pair per turn of the main
 * loop. The json and binding pairs may come in either order or be left out, but an unknown key, a
 * repeated one or broken quoting makes the whole tag invalid.
 */
#pragma once

#include <string_view>

namespace json::detail {

// The meaning of one field's tag string, e.g.
// `json:"remark,omitempty" binding:"required"`.
struct ParsedTag {
  bool valid = true;
  std::string_view key;  // empty: derived from the field name
  bool skip = false;     // json:"-"
  bool omit_empty = false;
  std::string_view binding;  // comma-separated rules
};

constexpr ParsedTag InvalidTag() {
  ParsedTag invalid;
  invalid.valid = false;
  return invalid;
}

// Splits `key:"value" key:"value"`; values hold no quotes or backslashes.
constexpr ParsedTag ParseTag(std::string_view tag) {
  ParsedTag parsed;
  bool seen_json = false;
  bool seen_binding = false;
  while (true) {
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    if (tag.empty()) return parsed;
    std::size_t colon = tag.find(':');
    // Without a colon this wraps to 0 and goes unused, since the test below checks for npos first.
    std::size_t open = colon + 1;
    if (colon == std::string_view::npos || open >= tag.size() ||
        tag[open] != '"') {
      return InvalidTag();
    }
    std::size_t close = tag.find('"', open + 1);
    if (close == std::string_view::npos) return InvalidTag();
    std::string_view name = tag.substr(0, colon);
    std::string_view value = tag.substr(open + 1, close - open - 1);
    tag.remove_prefix(close + 1);
    if (value.find('\\') != std::string_view::npos) {
      return InvalidTag();
    }

    if (name == "json" && !seen_json) {
      seen_json = true;
      // Just a lone dash skips the field; json:"-,omitempty" names the key "-" instead.
      if (value == "-") {
        parsed.skip = true;
        continue;
      }
      std::size_t comma = value.find(',');
      parsed.key = value.substr(0, comma);
      // Each turn drops the part up to the comma and checks the next option, so a trailing comma
      // leaves an empty option and is refused.
      while (comma != std::string_view::npos) {
        value.remove_prefix(comma + 1);
        comma = value.find(',');
        std::string_view option = value.substr(0, comma);
        if (option != "omitempty") return InvalidTag();
        parsed.omit_empty = true;
      }
    } else if (name == "binding" && !seen_binding) {
      seen_binding = true;
      parsed.binding = value;
    } else {
      return InvalidTag();
    }
  }
}

}  // namespace json::detail
