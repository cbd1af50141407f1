#pragma once

// multipart/form-data bodies (RFC 7578 over RFC 2046), parsed in memory.
//
//   std::optional<http::FormFile> file = http::FormFileOf(c, "image");
//   if (!file) ...  // not a form, malformed, or no file in that field

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"

namespace http {

// One part of a form. `content` points into the body it was parsed from.
struct FormPart {
  std::string name;                     // empty when the part has none
  std::optional<std::string> filename;  // only when the part names one
  std::string_view content;
};

// The parameters after the first ";" of a header value such as
// Content-Type or Content-Disposition, names lowered; values are tokens or
// quoted strings. nullopt when the list is malformed or names one twice.
std::optional<std::vector<std::pair<std::string, std::string>>>
ParseHeaderParameters(std::string_view parameters);

// The boundary of a multipart/form-data content type; nullopt for another
// type or a missing or unusable boundary.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// The parts of `body`: an optional preamble, parts separated by delimiter
// lines, a close delimiter, an ignored epilogue. Lines end in CRLF, or in LF
// throughout when the first delimiter line does. nullopt when the body is
// malformed or ends before its close delimiter.
std::optional<std::vector<FormPart>> ParseMultipart(std::string_view body,
                                                    std::string_view boundary);

struct FormFile {
  std::string filename;  // as the client named it
  std::string_view content;
};

// The first file of form field `field` in the request: a part with that
// name and a non-empty file name. nullopt when the request is not a
// well-formed multipart form or has no such file.
std::optional<FormFile> FormFileOf(const Context& c, std::string_view field);

}  // namespace http
