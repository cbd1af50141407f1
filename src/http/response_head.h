#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace http {

// What the status line and header fields of an answer say.
struct ResponseHead {
  unsigned version = 11;  // of the request: 10 or 11
  unsigned status = 200;
  bool keep_alive = true;
  std::string_view date = {};
  std::string_view content_type = {};  // omitted when empty
  const std::vector<Context::Header>* headers = nullptr;
  std::optional<uint64_t> content_length = std::nullopt;  // omitted if absent
};

// Replaces `out` with the serialized head, blank line included. Header
// names that are not tokens are dropped and line breaks in values become
// spaces, so no answer can smuggle extra header lines. Framing headers
// (Content-Length, Transfer-Encoding, Connection) come only from `head`.
void SerializeResponseHead(const ResponseHead& head, std::string& out);

}  // namespace http
