/*
 * Builds the '?' lists for IN clauses and multi-row inserts, all through JoinRepeated.
 */
#include "database/placeholders.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace database {
namespace {

std::string JoinRepeated(std::string_view fragment, size_t count) {
  std::string out;
  out.reserve(count * (fragment.size() + 2));
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += fragment;
  }
  return out;
}

}  // namespace

std::string Placeholders(size_t count) { return JoinRepeated("?", count); }

std::string PaddedIDList(std::span<const int64_t> ids,
                         std::vector<Param>& params) {
  // Five ids give 8 placeholders, the last three repeating the fifth id, which does not change
  // what IN matches. The list must not be empty: bit_ceil(0) is 1, so ids[0] would still be read.
  const size_t size = std::bit_ceil(ids.size());
  for (size_t i = 0; i < size; ++i) {
    params.emplace_back(ids[std::min(i, ids.size() - 1)]);
  }
  return Placeholders(size);
}

std::string RowPlaceholders(size_t columns, size_t rows) {
  return JoinRepeated("(" + Placeholders(columns) + ")", rows);
}

}  // namespace database
