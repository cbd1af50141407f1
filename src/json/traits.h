/*
 * Sorts C++ types at compile time by the JSON form they take: each flag is false until a partial
 * specialization matches, and code such as MakeTypeInfo branches on the results.
 */
#pragma once

#include <boost/describe/members.hpp>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace json::detail {

template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool kIsVector = false;
template <typename T, typename A>
inline constexpr bool kIsVector<std::vector<T, A>> = true;

template <typename T>
inline constexpr bool kIsStringMap = false;
template <typename V, typename C, typename A>
inline constexpr bool kIsStringMap<std::map<std::string, V, C, A>> = true;

// A struct described with BOOST_DESCRIBE_STRUCT (or BOOST_DESCRIBE_CLASS).
template <typename T>
concept Record =
    std::is_class_v<T> && boost::describe::has_describe_members<T>::value;

// Reading through a const object adds const and a reference, which must go before the traits above
// can match.
template <typename T, typename D>
using MemberType =
    std::remove_cvref_t<decltype(std::declval<const T&>().*D::pointer)>;

// Depends on T so that a static_assert in a discarded branch fails only when that branch is
// instantiated.
template <typename T>
constexpr bool AlwaysFalse() {
  return false;
}

}  // namespace json::detail
