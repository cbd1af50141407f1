#pragma once

#include <boost/describe/class.hpp>
#include <cstdint>
#include <vector>

namespace response {

// The payload of every paged list.
template <typename T>
struct PaginatedData {
  std::vector<T> Items;
  int64_t Limit = 0;
  int64_t Offset = 0;
  int64_t Total = 0;
  bool HasMore = false;

  BOOST_DESCRIBE_CLASS(PaginatedData, (),
                       (Items, Limit, Offset, Total, HasMore), (), ())
};

// True exactly when limit + offset < total; the offset comes from the query
// unbounded, so the sum is formed without overflow.
constexpr bool HasMore(int64_t limit, int64_t offset, int64_t total) {
  return static_cast<__int128>(limit) + offset < total;
}

}  // namespace response
