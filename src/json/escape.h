#pragma once

#include <string>
#include <string_view>

namespace json {

// Appends `text` as a JSON string literal, escaped so the output is safe to
// embed in HTML: `<`, `>`, `&`, U+2028 and U+2029 become \u escapes, and each
// byte that is not part of valid UTF-8 becomes \ufffd.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace json
