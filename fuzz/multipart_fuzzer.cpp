// multipart/form-data: the first line of the input is the Content-Type
// value, the rest the body. Parsed parts must be views into the body, in
// order, each directly followed by a delimiter. The whole input also serves
// as the contents of a form built here, which must parse back to exactly
// those contents.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/multipart.h"
#include "property.h"

namespace {

void CheckParameters(std::string_view content_type) {
  size_t semicolon = std::min(content_type.find(';'), content_type.size());
  auto parameters = http::ParseHeaderParameters(content_type.substr(semicolon));
  if (!parameters) return;
  for (size_t i = 0; i < parameters->size(); ++i) {
    const std::string& name = (*parameters)[i].first;
    fuzz::Require(!name.empty(), "parameter names are not empty");
    for (char c : name) {
      fuzz::Require(!std::isupper(static_cast<unsigned char>(c)),
                    "parameter names are lowered");
    }
    for (size_t j = 0; j < i; ++j) {
      fuzz::Require((*parameters)[j].first != name,
                    "parameter names are unique");
    }
  }
}

void CheckParsedBody(std::string_view content_type, std::string_view body) {
  std::optional<std::string> boundary = http::MultipartBoundary(content_type);
  if (!boundary) return;
  fuzz::Require(!boundary->empty() && boundary->size() <= 70,
                "a boundary has 1 to 70 characters");
  auto parts = http::ParseMultipart(body, *boundary);
  if (!parts) return;
  const std::string dash = "--" + *boundary;
  const char* previous_end = body.data();
  for (const http::FormPart& part : *parts) {
    fuzz::Require(fuzz::Within(part.content, body), "a part lies in the body");
    fuzz::Require(part.content.data() >= previous_end,
                  "parts follow each other without overlap");
    previous_end = part.content.data() + part.content.size();
    std::string_view after = body.substr(previous_end - body.data());
    fuzz::Require(after.starts_with("\r\n" + dash) ||
                      after.starts_with("\n" + dash) ||
                      (part.content.empty() && after.starts_with(dash)),
                  "a delimiter follows each part");
  }
}

// Contents are the input split at '&', at most eight of them.
void CheckBuiltForm(std::string_view input) {
  std::vector<std::string_view> contents;
  while (contents.size() < 7 && input.find('&') != std::string_view::npos) {
    contents.push_back(input.substr(0, input.find('&')));
    input.remove_prefix(contents.back().size() + 1);
  }
  contents.push_back(input);

  const std::string boundary = "fuzz-b0undary";
  const std::string_view nl = contents.size() % 2 == 0 ? "\r\n" : "\n";
  const std::string separator = std::string(nl) + "--" + boundary;
  std::string body = "preamble" + std::string(nl);
  for (size_t i = 0; i < contents.size(); ++i) {
    // The line break before a content is a delimiter's own, as is the one
    // after it.
    if ((std::string(nl) + std::string(contents[i])).find(separator) !=
        std::string::npos) {
      return;
    }
    body += "--" + boundary + std::string(nl);
    body += "Content-Disposition: form-data; name=\"f" + std::to_string(i) +
            "\"; filename=\"C:\\\\x.png\"" + std::string(nl) + std::string(nl);
    body += contents[i];
    body += nl;
  }
  body += "--" + boundary + "--" + std::string(nl) + "epilogue";

  auto parts = http::ParseMultipart(body, boundary);
  fuzz::Require(parts.has_value(), "a well-formed form parses");
  fuzz::Require(parts->size() == contents.size(), "every part is found");
  for (size_t i = 0; i < contents.size(); ++i) {
    const http::FormPart& part = (*parts)[i];
    fuzz::Require(part.content == contents[i], "contents come back whole");
    fuzz::Require(part.name == "f" + std::to_string(i), "names come back");
    fuzz::Require(part.filename == "C:\\x.png", "file names come back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::Text(data, size);
  size_t eol = input.find('\n');
  std::string_view content_type = input.substr(0, eol);
  std::string_view body = eol == std::string_view::npos ? std::string_view()
                                                        : input.substr(eol + 1);
  CheckParameters(content_type);
  CheckParsedBody(content_type, body);
  CheckBuiltForm(input);
  return 0;
}
