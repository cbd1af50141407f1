/*
 * Builds errors as chains of immutable shared nodes, where a wrapper points at its cause's node
 * instead of copying it.
 */
#include "util/error.h"

namespace util {

Error::Error(const ErrorKind& kind)
    : node_(std::make_shared<const Node>(
          Node{&kind, std::string(kind.text), 0, nullptr})) {}

Error::Error(std::string text)
    : node_(std::make_shared<const Node>(
          Node{nullptr, std::move(text), 0, nullptr})) {}

// The new node has no identity or code of its own; Is() and code() find those of the cause by
// walking the chain.
Error Error::Wrap(std::string_view prefix, const Error& cause) {
  std::string text(prefix);
  text += ": ";
  text += cause.text();
  return Error(std::make_shared<const Node>(
      Node{nullptr, std::move(text), 0, cause.node_}));
}

Error Error::WithCause(const ErrorKind& kind, std::string text,
                       const Error& cause) {
  return Error(std::make_shared<const Node>(
      Node{&kind, std::move(text), 0, cause.node_}));
}

unsigned Error::code() const {
  // Searches from the outermost node inwards, so a wrapper's non-zero code hides its cause's.
  for (const Node* node = node_.get(); node; node = node->cause.get()) {
    if (node->code != 0) return node->code;
  }
  return 0;
}

Error Error::WithCode(unsigned code) const {
  // Other Error copies may share this node, so the code is set on a copy; the cause stays shared.
  Node copy = *node_;
  copy.code = code;
  return Error(std::make_shared<const Node>(std::move(copy)));
}

bool Error::Is(const ErrorKind& kind) const {
  for (const Node* node = node_.get(); node; node = node->cause.get()) {
    if (node->kind == &kind) return true;
  }
  return false;
}

}  // namespace util
