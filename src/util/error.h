#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace util {

// The identity of a fixed error value. Declare one per error as a namespace
// scope constant; errors are compared by the address of their kind.
struct ErrorKind {
  std::string_view text;
};

// An error value: a text, an optional identity and an optional wrapped cause.
// Cheap to copy (shared, immutable).
class Error {
 public:
  // An error carrying the identity and the fixed text of `kind`.
  Error(const ErrorKind& kind);  // NOLINT: implicit so a kind can be returned
  // An error with a free text and no identity.
  explicit Error(std::string text);

  // "prefix: cause text", keeping `cause` (and its identity) in the chain.
  static Error Wrap(std::string_view prefix, const Error& cause);
  // An error with identity `kind` and its own `text`, wrapping `cause`.
  static Error WithCause(const ErrorKind& kind, std::string text,
                         const Error& cause);

  const std::string& text() const { return node_->text; }
  // The numeric code of the innermost cause that has one (database errors).
  unsigned code() const;
  Error WithCode(unsigned code) const;

  // True when this error or any error it wraps has identity `kind`.
  bool Is(const ErrorKind& kind) const;

 private:
  struct Node {
    const ErrorKind* kind = nullptr;
    std::string text;
    unsigned code = 0;
    std::shared_ptr<const Node> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

inline bool Is(const Error& err, const ErrorKind& kind) { return err.Is(kind); }

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;
using Unexpected = std::unexpected<Error>;

}  // namespace util
