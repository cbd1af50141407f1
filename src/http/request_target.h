#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct RequestTarget {
  std::string path;        // percent-decoded
  std::string_view query;  // raw, without "?"; a view into the target
};

// Splits an origin-form ("/a/b?x=1") or absolute-form target. nullopt when
// the path is not absolute or holds a malformed percent escape.
std::optional<RequestTarget> ParseRequestTarget(std::string_view target);

// Decoded query pairs in order; "+" is a space. A pair with a malformed
// escape is skipped rather than failing the request.
std::vector<std::pair<std::string, std::string>> ParseQuery(
    std::string_view query);

}  // namespace http
