#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace json::detail {

// A parsed JSON value. Numbers keep their characters so that exact decimals
// and 64-bit integers never pass through a double.
struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;               // string contents or number characters
  std::vector<Node> items;        // array elements or object member values
  std::vector<std::string> keys;  // object member keys, parallel to items
};

// Parses the first JSON value of `input`; whatever follows it is not read.
// Errors: empty input, a syntax error or truncation inside the first value,
// invalid UTF-8 in it, nesting deeper than 64 levels.
util::Result<Node> ParseFirstValue(std::string_view input);

// Appends the compact JSON text of `node`.
void AppendCompact(std::string& out, const Node& node);

// "string", "number", ... for messages.
std::string_view KindName(Node::Kind kind);

}  // namespace json::detail
