#include "json/node.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <limits>

#include "json/escape.h"

namespace json::detail {
namespace {

constexpr std::size_t kMaxDepth = 64;

using boost::json::error_code;
using boost::json::string_view;

// basic_parser handler that builds a Node tree.
class TreeBuilder {
 public:
  static constexpr std::size_t max_array_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_object_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size =
      std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size =
      std::numeric_limits<std::size_t>::max();

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_array_begin(error_code&) {
    open_.push_back(&Add(Node::Kind::kArray));
    return true;
  }
  bool on_array_end(std::size_t, error_code&) {
    open_.pop_back();
    return true;
  }
  bool on_object_begin(error_code&) {
    open_.push_back(&Add(Node::Kind::kObject));
    return true;
  }
  bool on_object_end(std::size_t, error_code&) {
    open_.pop_back();
    return true;
  }
  bool on_string_part(string_view part, std::size_t, error_code&) {
    return Append(part);
  }
  bool on_string(string_view part, std::size_t, error_code&) {
    Append(part);
    Add(Node::Kind::kString).text = TakePending();
    return true;
  }
  bool on_key_part(string_view part, std::size_t, error_code&) {
    return Append(part);
  }
  bool on_key(string_view part, std::size_t, error_code&) {
    Append(part);
    key_ = TakePending();
    return true;
  }
  bool on_number_part(string_view part, error_code&) { return Append(part); }
  bool on_int64(int64_t, string_view rest, error_code&) { return Number(rest); }
  bool on_uint64(uint64_t, string_view rest, error_code&) {
    return Number(rest);
  }
  bool on_double(double, string_view rest, error_code&) { return Number(rest); }
  bool on_bool(bool value, error_code&) {
    Add(Node::Kind::kBool).boolean = value;
    return true;
  }
  bool on_null(error_code&) {
    Add(Node::Kind::kNull);
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  Node TakeRoot() { return std::move(root_); }

 private:
  bool Append(string_view part) {
    pending_.append(part.data(), part.size());
    return true;
  }

  bool Number(string_view rest) {
    Append(rest);
    Add(Node::Kind::kNumber).text = TakePending();
    return true;
  }

  std::string TakePending() {
    std::string taken = std::move(pending_);
    pending_.clear();
    return taken;
  }

  // Only the innermost open container grows, so the pointers to the open
  // ones stay valid.
  Node& Add(Node::Kind kind) {
    Node* node = &root_;
    if (!open_.empty()) {
      Node& parent = *open_.back();
      if (parent.kind == Node::Kind::kObject) {
        parent.keys.push_back(std::move(key_));
      }
      node = &parent.items.emplace_back();
    }
    node->kind = kind;
    return *node;
  }

  Node root_;
  std::vector<Node*> open_;
  std::string pending_;
  std::string key_;
};

std::string DescribeParseError(const error_code& ec) {
  if (ec == boost::json::error::incomplete) {
    return "json: unexpected end of input";
  }
  if (ec == boost::json::error::too_deep) {
    return "json: nesting deeper than " + std::to_string(kMaxDepth) + " levels";
  }
  return "json: " + ec.message();
}

}  // namespace

util::Result<Node> ParseFirstValue(std::string_view input) {
  if (input.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return util::Unexpected(util::Error("json: empty input"));
  }
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::json::basic_parser<TreeBuilder> parser(options);
  error_code ec;
  parser.write_some(false, input.data(), input.size(), ec);
  if (ec) return util::Unexpected(util::Error(DescribeParseError(ec)));
  return parser.handler().TakeRoot();
}

void AppendCompact(std::string& out, const Node& node) {
  switch (node.kind) {
    case Node::Kind::kNull:
      out += "null";
      return;
    case Node::Kind::kBool:
      out += node.boolean ? "true" : "false";
      return;
    case Node::Kind::kNumber:
      out += node.text;
      return;
    case Node::Kind::kString:
      AppendQuoted(out, node.text);
      return;
    case Node::Kind::kArray:
      out += '[';
      for (std::size_t i = 0; i < node.items.size(); ++i) {
        if (i > 0) out += ',';
        AppendCompact(out, node.items[i]);
      }
      out += ']';
      return;
    case Node::Kind::kObject:
      out += '{';
      for (std::size_t i = 0; i < node.items.size(); ++i) {
        if (i > 0) out += ',';
        AppendQuoted(out, node.keys[i]);
        out += ':';
        AppendCompact(out, node.items[i]);
      }
      out += '}';
      return;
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

}  // namespace json::detail
