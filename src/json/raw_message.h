#pragma once

#include <string>

namespace json {

// A JSON value kept as text. The binder fills it with the compact text of
// whatever value the key carried ("null" included) and leaves it empty when
// the key is absent, so callers can tell absent, null and any value apart.
// The writer copies the text verbatim, so it must hold valid JSON; an empty
// one is written as null.
struct RawMessage {
  std::string text;

  bool empty() const { return text.empty(); }
  friend bool operator==(const RawMessage&, const RawMessage&) = default;
};

}  // namespace json
