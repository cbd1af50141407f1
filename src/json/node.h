#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace json {

// Bounds on what one parsed document may hold, so that a body costs memory
// in proportion to its size and never more than these allow. Text needs no
// bound of its own: decoded strings and numbers are never longer than their
// source, which the body limit bounds.
struct ParseLimits {
  std::size_t max_depth = 64;
  // Values of all kinds, containers included; far above any request of
  // this API (an order of a thousand lines is about 8000).
  std::size_t max_nodes = 20000;
};

namespace detail {

class Document;

// One value of a parsed document: a cheap view that stays valid while the
// document lives. Numbers keep their characters so that exact decimals and
// 64-bit integers never pass through a double.
class Node {
 public:
  enum class Kind : uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };

  class Iterator {
   public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const Document* document, uint32_t index)
        : document_(document), index_(index) {}
    Node operator*() const { return Node(document_, index_); }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const {
      return index_ == other.index_;
    }

   private:
    const Document* document_ = nullptr;
    uint32_t index_ = 0;
  };

  Node(const Document* document, uint32_t index)
      : document_(document), index_(index) {}

  Kind kind() const;
  bool boolean() const;
  // String contents or number characters.
  std::string_view text() const;
  // The member's key when the value sits in an object.
  std::string_view key() const;
  // Elements of an array or members of an object, in document order.
  uint32_t size() const;
  Iterator begin() const { return Iterator(document_, index_ + 1); }
  Iterator end() const;

 private:
  const Document* document_;
  uint32_t index_;
};

// A parsed JSON value held flat: every value is one fixed-size entry in
// document order (a container is followed by its descendants) and all text
// shares one buffer, so memory grows with the input, not with its nesting.
class Document {
 public:
  struct Entry {
    Node::Kind kind = Node::Kind::kNull;
    bool boolean = false;
    uint32_t size = 0;  // children of a container
    uint32_t end = 0;   // index one past this value's last descendant
    uint32_t text_offset = 0;
    uint32_t text_size = 0;
    uint32_t key_offset = 0;
    uint32_t key_size = 0;
  };

  Node root() const { return Node(this, 0); }

  std::vector<Entry> entries;
  std::string chars;
};

// Parses the first JSON value of `input`; whatever follows it is not read.
// Errors: empty input, a syntax error or truncation inside the first value,
// invalid UTF-8 in it, nesting deeper or values more than `limits` allow.
util::Result<Document> ParseFirstValue(std::string_view input,
                                       ParseLimits limits);

// Appends the compact JSON text of `node`.
void AppendCompact(std::string& out, Node node);

// "string", "number", ... for messages.
std::string_view KindName(Node::Kind kind);

}  // namespace detail
}  // namespace json
