/*
 * Tracks where in the input the decoder stands, words the error for a value that does not fit, and
 * picks the record field for an object key. Each push returns the path's earlier length, which the
 * caller hands to Pop once the nested value is done, so pushes and pops must nest. Mismatch reads
 * the path as it stands, so it has to run before that Pop.
 */
#include "json/binder.h"

namespace json::detail {
namespace {

// Numbers are echoed in messages; a megabyte of digits is not.
constexpr std::size_t kMaxEchoedNumber = 40;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::size_t BindPath::PushKey(std::string_view key) {
  std::size_t mark = fields_.size();
  // Only a key after something else gets a dot; indexes attach directly, as in items[0].quantity.
  if (!fields_.empty()) fields_ += '.';
  fields_ += key;
  return mark;
}

std::size_t BindPath::PushIndex(std::size_t index) {
  std::size_t mark = fields_.size();
  fields_ += '[';
  fields_ += std::to_string(index);
  fields_ += ']';
  return mark;
}

std::string BindPath::Describe() const {
  if (fields_.empty()) return "value";
  std::string described = "field ";
  if (!root_.empty()) {
    described += root_;
    described += '.';
  }
  described += fields_;
  return described;
}

util::Error Mismatch(Node node, std::string_view type, const BindPath& path) {
  std::string text = "json: cannot decode ";
  text += KindName(node.kind());
  if (node.kind() == Node::Kind::kNumber) {
    std::string_view number = node.text();
    text += ' ';
    if (number.size() > kMaxEchoedNumber) {
      text += number.substr(0, kMaxEchoedNumber);
      text += "...";
    } else {
      text += number;
    }
  }
  text += " into ";
  text += path.Describe();
  text += " of type ";
  text += type;
  return util::Error(std::move(text));
}

std::optional<std::size_t> FindField(std::span<const FieldEntry> fields,
                                     std::string_view key) {
  // Two full passes, so an exact match late in the table beats an earlier one that differs in
  // case.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].visible && fields[i].key == key) return i;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].visible && EqualIgnoringAsciiCase(fields[i].key, key)) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace json::detail
