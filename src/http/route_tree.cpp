/*
 * Keeps one trie of path segments per method and finds the value stored for a path. Insert walks a
 * pattern segment by segment, reusing or adding nodes, and puts the value where the pattern ends.
 * Find picks the method's root and MatchFrom recurses from there, adding captured parameters on
 * the way down and removing them when a branch fails. Values are not interpreted here.
 */
#include "http/route_tree.h"

#include <stdexcept>

namespace http {

// One position in a path. It has at most one parameter child, so patterns meeting here share that
// parameter's name. A catch-all has no node of its own: its name and value sit on the node before
// it. `value` is empty on nodes that merely lead to longer patterns.
struct RouteTree::Node {
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> static_children;
  std::string param_name;
  std::unique_ptr<Node> param_child;
  std::string catch_all_name;
  std::optional<size_t> catch_all_value;
  std::optional<size_t> value;

  Node* StaticChild(std::string_view segment) const {
    for (const auto& [text, child] : static_children) {
      if (text == segment) return child.get();
    }
    return nullptr;
  }
};

namespace {

[[noreturn]] void Reject(std::string_view pattern, std::string_view why) {
  throw std::logic_error("route " + std::string(pattern) + ": " +
                         std::string(why));
}

void ClaimName(std::string& slot, std::string_view name,
               std::string_view pattern) {
  // An empty slot means the name is still unclaimed, so an empty name could not be told apart from
  // that. Once "/user/:id" is in, "/user/:name" is refused.
  if (name.empty()) Reject(pattern, "parameter without a name");
  if (slot.empty()) {
    slot = name;
  } else if (slot != name) {
    Reject(pattern, "conflicts with parameter :" + slot);
  }
}

}  // namespace

// Defined here rather than in the header because destroying the unique_ptrs needs the complete
// Node.
RouteTree::RouteTree() = default;
RouteTree::~RouteTree() = default;

RouteTree::Node* RouteTree::RootFor(std::string_view method) {
  for (auto& [name, root] : roots_) {
    if (name == method) return root.get();
  }
  roots_.emplace_back(std::string(method), std::make_unique<Node>());
  return roots_.back().second.get();
}

void RouteTree::Insert(std::string_view method, std::string_view pattern,
                       size_t value) {
  if (!pattern.starts_with('/')) Reject(pattern, "must begin with /");
  Node* node = RootFor(method);
  // A trailing "/" leaves an empty last segment, stored as a static child with empty text, so "/a"
  // and "/a/" are separate routes; "/" alone is one empty segment.
  std::string_view rest = pattern.substr(1);
  while (true) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (segment.starts_with('*')) {
      if (!last) Reject(pattern, "catch-all must be the last segment");
      ClaimName(node->catch_all_name, segment.substr(1), pattern);
      if (node->catch_all_value) Reject(pattern, "registered twice");
      node->catch_all_value = value;
      return;
    }
    Node* next;
    if (segment.starts_with(':')) {
      ClaimName(node->param_name, segment.substr(1), pattern);
      if (!node->param_child) node->param_child = std::make_unique<Node>();
      next = node->param_child.get();
    } else {
      next = node->StaticChild(segment);
      if (next == nullptr) {
        node->static_children.emplace_back(std::string(segment),
                                           std::make_unique<Node>());
        next = node->static_children.back().second.get();
      }
    }
    node = next;
    if (last) break;
    rest = rest.substr(slash + 1);
  }
  if (node->value) Reject(pattern, "registered twice");
  node->value = value;
}

// `rest` is the path after the "/" that ends the segments already matched.
std::optional<size_t> RouteTree::MatchFrom(const Node& node,
                                           std::string_view rest,
                                           PathParams& params) {
  size_t slash = rest.find('/');
  std::string_view segment = rest.substr(0, slash);
  auto descend = [&](const Node& child) -> std::optional<size_t> {
    // The child may have no value of its own; the empty result then counts as a failure and the
    // next kind is tried.
    if (slash == std::string_view::npos) return child.value;
    return MatchFrom(child, rest.substr(slash + 1), params);
  };
  if (const Node* child = node.StaticChild(segment)) {
    // With "/a/b/c" and "/:x/b/d" registered, "/a/b/d" first follows "a" and "b", fails at "d",
    // then returns here and matches with x = "a".
    if (std::optional<size_t> found = descend(*child)) return found;
  }
  if (node.param_child && !segment.empty()) {
    params.emplace_back(node.param_name, segment);
    if (std::optional<size_t> found = descend(*node.param_child)) return found;
    // Deeper calls remove their own entries when they fail, so the last one is the entry added
    // above.
    params.pop_back();
  }
  if (node.catch_all_value) {
    // The preceding "/" belongs to the captured value.
    params.emplace_back(node.catch_all_name,
                        std::string_view(rest.data() - 1, rest.size() + 1));
    return node.catch_all_value;
  }
  return std::nullopt;
}

std::optional<size_t> RouteTree::Find(std::string_view method,
                                      std::string_view path,
                                      PathParams& params) const {
  params.clear();
  if (!path.starts_with('/')) return std::nullopt;
  for (const auto& [name, root] : roots_) {
    if (name == method) return MatchFrom(*root, path.substr(1), params);
  }
  return std::nullopt;
}

}  // namespace http
