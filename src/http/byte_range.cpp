/*
 * Turns a Range header and a resource size into an offset and length, the whole resource or a
 * refusal. Syntax is judged before satisfiability, so a malformed range gives the whole resource
 * even if it also lies past the end.
 */
#include "http/byte_range.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "util/strings.h"

namespace http {
namespace {

using Outcome = RangeSelection::Outcome;

// Digits only: no sign, no space, no overflow.
std::optional<uint64_t> ParseDigits(std::string_view text) {
  uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

RangeSelection Partial(uint64_t first, uint64_t last) {
  // Both ends are inclusive, hence the + 1: 0 to 0 is one byte.
  return {Outcome::kPartial, {first, last - first + 1}};
}

}  // namespace

RangeSelection SelectRange(std::string_view range_header, uint64_t size) {
  constexpr RangeSelection kWhole{};
  constexpr RangeSelection kUnsatisfiable{Outcome::kUnsatisfiable, {}};
  constexpr std::string_view kUnit = "bytes=";
  if (!util::EqualsIgnoreCase(range_header.substr(0, kUnit.size()), kUnit)) {
    return kWhole;
  }
  // The match above guarantees at least six characters, so this substr cannot throw.
  std::string_view requested =
      util::TrimBlanks(range_header.substr(kUnit.size()));
  if (requested.find(',') != std::string_view::npos) return kWhole;
  size_t dash = requested.find('-');
  if (dash == std::string_view::npos) return kWhole;
  std::string_view first_text = util::TrimBlanks(requested.substr(0, dash));
  std::string_view last_text = util::TrimBlanks(requested.substr(dash + 1));

  if (first_text.empty()) {
    std::optional<uint64_t> suffix = ParseDigits(last_text);
    if (!suffix) return kWhole;
    if (*suffix == 0 || size == 0) return kUnsatisfiable;
    // A suffix longer than the resource is cut to it: -500 of 200 bytes gives offset 0, length
    // 200.
    uint64_t length = std::min(*suffix, size);
    return Partial(size - length, size - 1);
  }
  std::optional<uint64_t> first = ParseDigits(first_text);
  if (!first) return kWhole;
  // Avoids wrapping below zero for an empty resource, which the size test below then refuses.
  uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    std::optional<uint64_t> requested_last = ParseDigits(last_text);
    if (!requested_last || *requested_last < *first) return kWhole;
    // For 900-2000 of 1000 bytes, last becomes 999 and the length 100.
    last = std::min(last, *requested_last);
  }
  if (*first >= size) return kUnsatisfiable;
  return Partial(*first, last);
}

}  // namespace http
