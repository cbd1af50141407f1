#pragma once

#include <cstdint>
#include <string_view>

namespace http {

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// What a Range header asks of a resource of a given size. A header that is
// absent, malformed, in another unit or asks for several ranges is answered
// with the whole resource.
struct RangeSelection {
  enum class Outcome { kWhole, kPartial, kUnsatisfiable };
  Outcome outcome = Outcome::kWhole;
  ByteRange range;  // meaningful for kPartial
};

RangeSelection SelectRange(std::string_view range_header, uint64_t size);

}  // namespace http
