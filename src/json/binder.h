#pragma once

// JSON input into records.
//
//   LoginRequest request;
//   util::Status bound = json::Bind(body, request);      // decode + validate
//   util::Status decoded = json::Decode(text, claims);   // decode only
//
// Only the first JSON value is read; what follows it is ignored, but an
// invalid or truncated first value fails. Keys match a record's JSON keys
// exactly, else ignoring ASCII case; unknown keys are ignored. JSON null
// leaves a field unchanged, except that it resets an optional to nullopt,
// clears a list and gives a RawMessage the text "null". Integers take only
// integral numbers within the type's range; decimals take a number or a
// string holding one; times take RFC 3339 strings; a record takes an object
// (null leaves it unchanged). The first mismatch fails the whole decoding.

#include <boost/mp11/algorithm.hpp>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/field_table.h"
#include "json/node.h"
#include "json/raw_message.h"
#include "json/traits.h"
#include "json/validator.h"
#include "util/decimal.h"
#include "util/error.h"
#include "util/time.h"

namespace json {
namespace detail {

// Where the value being decoded sits, for messages:
// "field CreateInboundRequest.items[0].quantity".
class BindPath {
 public:
  explicit BindPath(std::string_view root) : root_(root) {}

  std::size_t PushKey(std::string_view key);
  std::size_t PushIndex(std::size_t index);
  void Pop(std::size_t mark) { fields_.resize(mark); }

  std::string Describe() const;

 private:
  std::string root_;
  std::string fields_;
};

util::Error Mismatch(Node node, std::string_view type, const BindPath& path);

// Index of the visible field matching `key`: an exact match first, then one
// that differs in ASCII case only.
std::optional<std::size_t> FindField(std::span<const FieldEntry> fields,
                                     std::string_view key);

template <typename T>
constexpr std::string_view TypeName() {
  if constexpr (kIsOptional<T>) {
    return TypeName<typename T::value_type>();
  } else if constexpr (std::same_as<T, bool>) {
    return "bool";
  } else if constexpr (std::integral<T>) {
    constexpr std::string_view kSigned[] = {"int8", "int16", "", "int32",
                                            "",     "",      "", "int64"};
    constexpr std::string_view kUnsigned[] = {"uint8", "uint16", "", "uint32",
                                              "",      "",       "", "uint64"};
    return std::signed_integral<T> ? kSigned[sizeof(T) - 1]
                                   : kUnsigned[sizeof(T) - 1];
  } else if constexpr (std::same_as<T, std::string>) {
    return "string";
  } else if constexpr (std::same_as<T, util::Decimal>) {
    return "decimal";
  } else if constexpr (std::same_as<T, util::Time>) {
    return "time";
  } else if constexpr (kIsVector<T>) {
    return "array";
  } else if constexpr (Record<T>) {
    return RecordName<T>().empty() ? "object" : RecordName<T>();
  } else {
    return "value";
  }
}

// JSON numbers allow no '+' and no leading zeros, so only the fraction and
// exponent parts need refusing before from_chars.
template <std::integral T>
std::optional<T> ParseInteger(std::string_view text) {
  if (text.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  T value{};
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

template <typename T>
util::Status BindValue(Node node, T& out, BindPath& path);

template <typename T>
util::Status BindRecord(Node node, T& record, BindPath& path) {
  using Flat = FlatMembers<T>;
  constexpr std::size_t kCount = boost::mp11::mp_size<Flat>::value;
  const auto& fields = FieldTable<T>();
  for (Node member : node) {
    std::optional<std::size_t> index = FindField(fields, member.key());
    if (!index) continue;
    if constexpr (kCount > 0) {
      util::Status bound = boost::mp11::mp_with_index<
          kCount>(*index, [&](auto i) -> util::Status {
        using F = boost::mp11::mp_at<Flat, decltype(i)>;
        if constexpr (kTag<typename F::owner, typename F::descriptor>.skip) {
          return {};  // never found: hidden fields are not visible
        } else {
          std::size_t mark = path.PushKey(fields[i].key);
          util::Status status = BindValue(member, Member<F>(record), path);
          path.Pop(mark);
          return status;
        }
      });
      if (!bound) return bound;
    }
  }
  return {};
}

template <typename T>
util::Status BindValue(Node node, T& out, BindPath& path) {
  using Kind = Node::Kind;
  if constexpr (std::same_as<T, RawMessage>) {
    out.text.clear();
    AppendCompact(out.text, node);
    return {};
  } else if constexpr (kIsOptional<T>) {
    if (node.kind() == Kind::kNull) {
      out.reset();
      return {};
    }
    if (!out) out.emplace();
    return BindValue(node, *out, path);
  } else {
    if (node.kind() == Kind::kNull) {
      if constexpr (kIsVector<T>) out.clear();
      return {};
    }
    auto mismatch = [&] {
      return util::Unexpected(Mismatch(node, TypeName<T>(), path));
    };
    if constexpr (std::same_as<T, bool>) {
      if (node.kind() != Kind::kBool) return mismatch();
      out = node.boolean();
    } else if constexpr (std::integral<T>) {
      std::optional<T> value;
      if (node.kind() == Kind::kNumber) value = ParseInteger<T>(node.text());
      if (!value) return mismatch();
      out = *value;
    } else if constexpr (std::same_as<T, std::string>) {
      if (node.kind() != Kind::kString) return mismatch();
      out = node.text();
    } else if constexpr (std::same_as<T, util::Decimal>) {
      std::optional<util::Decimal> value;
      if (node.kind() == Kind::kNumber || node.kind() == Kind::kString) {
        value = util::Decimal::Parse(node.text());
      }
      if (!value) return mismatch();
      out = *value;
    } else if constexpr (std::same_as<T, util::Time>) {
      std::optional<util::Time> value;
      if (node.kind() == Kind::kString) value = util::Time::Parse(node.text());
      if (!value) return mismatch();
      out = *value;
    } else if constexpr (kIsVector<T>) {
      if (node.kind() != Kind::kArray) return mismatch();
      T elements;
      elements.reserve(node.size());
      for (Node element : node) {
        std::size_t mark = path.PushIndex(elements.size());
        util::Status status = BindValue(element, elements.emplace_back(), path);
        path.Pop(mark);
        if (!status) return status;
      }
      out = std::move(elements);
    } else if constexpr (Record<T>) {
      if (node.kind() != Kind::kObject) return mismatch();
      return BindRecord(node, out, path);
    } else {
      static_assert(AlwaysFalse<T>(), "type cannot be decoded from JSON");
    }
    return {};
  }
}

}  // namespace detail

// Decodes the first JSON value of `input` into `out`. A route that takes
// more values than the default budget names its own `limits`.
template <typename T>
util::Status Decode(std::string_view input, T& out,
                    ParseLimits limits = ParseLimits{}) {
  util::Result<detail::Document> document =
      detail::ParseFirstValue(input, limits);
  if (!document) return util::Unexpected(document.error());
  std::string_view root;
  if constexpr (detail::Record<T>) root = detail::RecordName<T>();
  detail::BindPath path(root);
  return detail::BindValue(document->root(), out, path);
}

// Decodes a request body into `request` and checks its rules.
template <typename T>
util::Status Bind(std::string_view body, T& request,
                  ParseLimits limits = ParseLimits{}) {
  if (util::Status decoded = Decode(body, request, limits); !decoded) {
    return decoded;
  }
  return Validate(request);
}

}  // namespace json
