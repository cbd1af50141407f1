#pragma once

#include <ctime>
#include <string_view>

namespace http {

// The validators of a stored resource.
struct Validators {
  std::string_view etag;  // as sent, quotes included ("W/\"...\"")
  std::time_t last_modified = 0;
};

// True when the client's copy is current (answer 304). If-None-Match decides
// when present (weak comparison); otherwise If-Modified-Since.
bool IsNotModified(std::string_view if_none_match,
                   std::string_view if_modified_since,
                   const Validators& validators);

// True when a Range request may be served as a range: no If-Range, or one
// that names the current representation (strong comparison for entity tags,
// exact date otherwise).
bool RangeConditionHolds(std::string_view if_range,
                         const Validators& validators);

}  // namespace http
