/*
 * Finds a content type by comparing a file name's extension with a fixed table, row by row.
 */
#include "http/mime_types.h"

#include <array>
#include <utility>

#include "util/strings.h"

namespace http {
namespace {

// Keys carry no dot. The size must match the rows: a larger one would leave empty pairs, whose
// empty key matches a name ending in a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18>
    kContentTypes = {{
        {"css", "text/css; charset=utf-8"},
        {"gif", "image/gif"},
        {"html", "text/html; charset=utf-8"},
        {"ico", "image/x-icon"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "text/javascript; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"pdf", "application/pdf"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain; charset=utf-8"},
        {"wasm", "application/wasm"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
    }};

}  // namespace

std::string_view ContentTypeForFile(std::string_view file_name) {
  // Looking for a slash too keeps the search within the last path component: "a.d/file" stops at
  // the slash and has no extension, while "x.min.js" gives "js".
  size_t dot = file_name.find_last_of("./");
  if (dot != std::string_view::npos && file_name[dot] == '.') {
    std::string_view extension = file_name.substr(dot + 1);
    for (const auto& [known, content_type] : kContentTypes) {
      if (util::EqualsIgnoreCase(extension, known)) return content_type;
    }
  }
  return "application/octet-stream";
}

}  // namespace http
