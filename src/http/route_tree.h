#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// Path parameters found by a match: names and values are views into the
// tree and into the matched path.
using PathParams = std::vector<std::pair<std::string_view, std::string_view>>;

// Route patterns per method, as a trie of path segments. A segment is static
// text, a parameter (":name", one non-empty segment) or a catch-all
// ("*name", the rest of the path with its leading "/", last segment only).
// Static segments win over parameters, parameters over catch-alls; a failed
// branch backtracks.
class RouteTree {
 public:
  RouteTree();
  ~RouteTree();
  RouteTree(const RouteTree&) = delete;
  RouteTree& operator=(const RouteTree&) = delete;

  // Throws std::logic_error for a malformed pattern, a pattern already taken
  // or a parameter named differently from another one at the same place.
  void Insert(std::string_view method, std::string_view pattern, size_t value);

  // The value of the route matching `path`; `params` receives its
  // parameters (cleared first).
  std::optional<size_t> Find(std::string_view method, std::string_view path,
                             PathParams& params) const;

 private:
  struct Node;
  Node* RootFor(std::string_view method);
  static std::optional<size_t> MatchFrom(const Node& node,
                                         std::string_view rest,
                                         PathParams& params);

  std::vector<std::pair<std::string, std::unique_ptr<Node>>> roots_;
};

}  // namespace http
