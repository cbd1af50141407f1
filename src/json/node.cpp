/*
 * Turns JSON text into a flat list of entries plus one text buffer, and reads it back through
 * small views. ParseFirstValue drives a basic_parser whose handler, DocumentBuilder, appends an
 * entry as each value begins or completes, so parents come before their children; closing a
 * container then fills in its size and end. Node and its iterator hold just a document pointer and
 * an index, and walk siblings by jumping to an entry's end. AppendCompact uses them to write a
 * value back as text.
 */
#include "json/node.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <limits>

#include "json/escape.h"

namespace json {
namespace detail {
namespace {

using boost::json::error_code;
using boost::json::string_view;
using Entry = Document::Entry;

// The parser's own codes cover syntax; this one reports the node budget.
enum class BudgetError { kTooManyValues = 1 };

class BudgetCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "json budget"; }
  std::string message(int) const override { return "too many values"; }
};

// One shared instance, because categories without an id compare by address and DescribeParseError
// recognizes the budget error by its category.
const BudgetCategory& budget_category() {
  static const BudgetCategory category;
  return category;
}

// basic_parser handler that appends each value to a flat Document.
class DocumentBuilder {
 public:
  // basic_parser requires these four constants. They are set as high as possible so that the
  // bounds come from max_nodes and the size of the input.
  static constexpr std::size_t max_array_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_object_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size =
      std::numeric_limits<std::size_t>::max();

  explicit DocumentBuilder(std::size_t max_nodes) : max_nodes_(max_nodes) {}

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code& ec) { return Open(Node::Kind::kArray, ec); }
  bool on_array_end(std::size_t size, error_code&) { return Close(size); }
  bool on_object_begin(error_code& ec) { return Open(Node::Kind::kObject, ec); }
  bool on_object_end(std::size_t size, error_code&) { return Close(size); }
  bool on_string_part(string_view part, std::size_t, error_code&) {
    return Append(part);
  }
  bool on_string(string_view part, std::size_t, error_code& ec) {
    return Text(Node::Kind::kString, part, ec);
  }
  bool on_key_part(string_view part, std::size_t, error_code&) {
    return Append(part);
  }
  // The key is kept aside until its value arrives, when Add copies it into the entry. For
  // {"ab":"cd"} the buffer becomes abcd, with the key at offset 0 and the text at offset 2, both
  // of size 2.
  bool on_key(string_view part, std::size_t, error_code&) {
    Append(part);
    key_ = TakePending();
    return true;
  }
  bool on_number_part(string_view part, error_code&) { return Append(part); }
  // The converted number is dropped and its characters are stored, so 1.10 stays 1.10; `rest`
  // holds just those not yet passed to on_number_part.
  bool on_int64(int64_t, string_view rest, error_code& ec) {
    return Text(Node::Kind::kNumber, rest, ec);
  }
  bool on_uint64(uint64_t, string_view rest, error_code& ec) {
    return Text(Node::Kind::kNumber, rest, ec);
  }
  bool on_double(double, string_view rest, error_code& ec) {
    return Text(Node::Kind::kNumber, rest, ec);
  }
  bool on_bool(bool value, error_code& ec) {
    Entry* entry = Add(Node::Kind::kBool, ec);
    if (entry != nullptr) entry->boolean = value;
    return entry != nullptr;
  }
  bool on_null(error_code& ec) { return Add(Node::Kind::kNull, ec) != nullptr; }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  Document TakeDocument() { return std::move(document_); }

 private:
  struct Span {
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // Starts a span at the buffer's end on the first part and extends it on later ones. The parts of
  // one string, key or number lie side by side because nothing else writes to the buffer between
  // them.
  bool Append(string_view part) {
    if (!pending_open_) {
      pending_.offset = uint32_t(document_.chars.size());
      pending_open_ = true;
    }
    document_.chars.append(part.data(), part.size());
    return true;
  }

  Span TakePending() {
    if (!pending_open_) return {uint32_t(document_.chars.size()), 0};
    pending_open_ = false;
    pending_.size = uint32_t(document_.chars.size() - pending_.offset);
    return pending_;
  }

  bool Text(Node::Kind kind, string_view rest, error_code& ec) {
    Append(rest);
    Span text = TakePending();
    Entry* entry = Add(kind, ec);
    if (entry == nullptr) return false;
    entry->text_offset = text.offset;
    entry->text_size = text.size;
    return true;
  }

  // Remembers an index, not a pointer, since adding children can reallocate the entries.
  bool Open(Node::Kind kind, error_code& ec) {
    if (Add(kind, ec) == nullptr) return false;
    open_.push_back(uint32_t(document_.entries.size() - 1));
    return true;
  }

  // Runs after the last descendant was added, so the entry count is this container's end. In
  // [1,[2],3] the inner array at index 2 gets size 1 and end 4.
  bool Close(std::size_t size) {
    Entry& container = document_.entries[open_.back()];
    container.size = uint32_t(size);
    container.end = uint32_t(document_.entries.size());
    open_.pop_back();
    return true;
  }

  // Fails once max_nodes_ entries exist, so exactly that many are accepted. The returned pointer
  // holds only until the next call, which may move the entries.
  Entry* Add(Node::Kind kind, error_code& ec) {
    if (document_.entries.size() >= max_nodes_) {
      ec.assign(int(BudgetError::kTooManyValues), budget_category());
      return nullptr;
    }
    Entry& entry = document_.entries.emplace_back();
    entry.kind = kind;
    // Final for a scalar, which has no descendants; Close overwrites it for a container.
    entry.end = uint32_t(document_.entries.size());
    // The enclosing container decides: the root and array elements have no key, though key_ may
    // still hold one from an outer object.
    if (!open_.empty() &&
        document_.entries[open_.back()].kind == Node::Kind::kObject) {
      entry.key_offset = key_.offset;
      entry.key_size = key_.size;
    }
    return &entry;
  }

  const std::size_t max_nodes_;
  Document document_;
  std::vector<uint32_t> open_;
  Span pending_;
  bool pending_open_ = false;
  Span key_;
};

std::string DescribeParseError(const error_code& ec,
                               const ParseLimits& limits) {
  if (ec == boost::json::error::incomplete) {
    return "json: unexpected end of input";
  }
  if (ec == boost::json::error::too_deep) {
    return "json: nesting deeper than " + std::to_string(limits.max_depth) +
           " levels";
  }
  if (ec.category() == budget_category()) {
    return "json: more than " + std::to_string(limits.max_nodes) + " values";
  }
  return "json: " + ec.message();
}

const Entry& EntryOf(const Document* document, uint32_t index) {
  return document->entries[index];
}

}  // namespace

// Skips the value's descendants to reach its next sibling: in [1,[2],3] the root's children are
// visited at indexes 1, 2 and 4, ending at 5.
Node::Iterator& Node::Iterator::operator++() {
  index_ = EntryOf(document_, index_).end;
  return *this;
}

Node::Kind Node::kind() const { return EntryOf(document_, index_).kind; }

bool Node::boolean() const { return EntryOf(document_, index_).boolean; }

std::string_view Node::text() const {
  const Entry& entry = EntryOf(document_, index_);
  return std::string_view(document_->chars)
      .substr(entry.text_offset, entry.text_size);
}

std::string_view Node::key() const {
  const Entry& entry = EntryOf(document_, index_);
  return std::string_view(document_->chars)
      .substr(entry.key_offset, entry.key_size);
}

uint32_t Node::size() const { return EntryOf(document_, index_).size; }

// For a scalar or an empty container this equals begin(), so looping over it visits nothing.
Node::Iterator Node::end() const {
  return Iterator(document_, EntryOf(document_, index_).end);
}

util::Result<Document> ParseFirstValue(std::string_view input,
                                       ParseLimits limits) {
  if (input.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return util::Unexpected(util::Error("json: empty input"));
  }
  // Offsets into the text are 32-bit; no body limit comes near this.
  if (input.size() >= std::numeric_limits<uint32_t>::max()) {
    return util::Unexpected(util::Error("json: document too large"));
  }
  boost::json::parse_options options;
  options.max_depth = limits.max_depth;
  boost::json::basic_parser<DocumentBuilder> parser(options, limits.max_nodes);
  error_code ec;
  // False means no more input will come, so a value cut short is an error; write_some stops after
  // the first value without objecting to what follows.
  parser.write_some(false, input.data(), input.size(), ec);
  if (ec) return util::Unexpected(util::Error(DescribeParseError(ec, limits)));
  return parser.handler().TakeDocument();
}

// Recurses once per nesting level, so the parser's depth limit also bounds the stack used here.
// Numbers are copied as written, while strings are quoted again because the buffer holds them
// decoded.
void AppendCompact(std::string& out, Node node) {
  switch (node.kind()) {
    case Node::Kind::kNull:
      out += "null";
      return;
    case Node::Kind::kBool:
      out += node.boolean() ? "true" : "false";
      return;
    case Node::Kind::kNumber:
      out += node.text();
      return;
    case Node::Kind::kString:
      AppendQuoted(out, node.text());
      return;
    case Node::Kind::kArray:
    case Node::Kind::kObject: {
      bool object = node.kind() == Node::Kind::kObject;
      out += object ? '{' : '[';
      bool first = true;
      for (Node child : node) {
        if (!first) out += ',';
        first = false;
        if (object) {
          AppendQuoted(out, child.key());
          out += ':';
        }
        AppendCompact(out, child);
      }
      out += object ? '}' : ']';
      return;
    }
  }
}

std::string_view KindName(Node::Kind kind) {
  switch (kind) {
    case Node::Kind::kNull:
      return "null";
    case Node::Kind::kBool:
      return "bool";
    case Node::Kind::kNumber:
      return "number";
    case Node::Kind::kString:
      return "string";
    case Node::Kind::kArray:
      return "array";
    case Node::Kind::kObject:
      return "object";
  }
  return "value";
}

}  // namespace detail
}  // namespace json
