/*
 * Splits a multipart form body into parts and picks out an uploaded file. FormFileOf takes the
 * boundary from the Content-Type header, has ParseMultipart cut the body at its delimiter lines,
 * then searches the parts by field name. Content-Type and Content-Disposition share one parameter
 * parser. Part contents are views into the body, while names and file names are copies. Malformed
 * input yields nullopt for the whole body, except that a bad Content-Disposition merely leaves its
 * part unnamed.
 */
#include "http/multipart.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "util/strings.h"

namespace http {
namespace {

// RFC 2046 caps boundaries at 70 characters.
constexpr std::size_t kMaxBoundary = 70;

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lowered;
}

// On nullopt `text` is left as it was.
std::optional<std::string> ConsumeToken(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() && IsTokenChar(text[length])) ++length;
  if (length == 0) return std::nullopt;
  std::string token(text.substr(0, length));
  text.remove_prefix(length);
  return token;
}

// A backslash escapes only a quote or another backslash: browsers send the
// backslashes of Windows paths unescaped, and those must stay.
std::optional<std::string> ConsumeQuoted(std::string_view& text) {
  std::string value;
  // Starts at 1 because the caller has already seen the opening quote at 0.
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return value;
    }
    if (c == '\r' || c == '\n') return std::nullopt;
    if (c == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '"' || text[i + 1] == '\\')) {
      // Stepping over the backslash here keeps an escaped quote from ending the string.
      c = text[++i];
    }
    value += c;
  }
  return std::nullopt;  // no closing quote
}

// The value's type (before the first ";", trimmed) and its parameters.
struct HeaderValue {
  // Points into the header value that was split, which must outlive it; the parameters are copies.
  std::string_view type;
  std::vector<std::pair<std::string, std::string>> parameters;

  // Compares exactly, and stored keys are lowered, so `name` must be given in lower case.
  const std::string* Parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

std::optional<HeaderValue> SplitHeaderValue(std::string_view value) {
  // Without a semicolon this is the full length: the whole value is the type and the parameter
  // list is empty.
  std::size_t semicolon = std::min(value.find(';'), value.size());
  auto parameters = ParseHeaderParameters(value.substr(semicolon));
  if (!parameters) return std::nullopt;
  return HeaderValue{util::TrimBlanks(value.substr(0, semicolon)),
                     std::move(*parameters)};
}

// What follows a "--boundary" found at `at`.
struct Delimiter {
  // kNone means the text only resembled a delimiter and belongs to the surrounding data.
  enum Kind { kNone, kNext, kClose } kind = kNone;
  std::size_t next_part = 0;  // start of the next part's headers (kNext)
};

// `after` is the position just past the boundary and must not exceed the body's size, or substr
// throws.
Delimiter ClassifyDelimiter(std::string_view body, std::size_t after,
                            std::string_view nl) {
  if (body.substr(after, 2) == "--") return {Delimiter::kClose};
  while (after < body.size() && IsBlank(body[after])) ++after;
  // With boundary "ab", the text "--abc" ends up here: "c" is no line ending, so it is not a
  // delimiter.
  if (body.substr(after, nl.size()) != nl) return {};
  return {Delimiter::kNext, after + nl.size()};
}

struct PartHeaders {
  // Names are views into the body; values are strings because continuation lines are appended to
  // them.
  std::vector<std::pair<std::string_view, std::string>> fields;
  std::size_t content_start = 0;
};

// Header lines up to the empty line; a line starting with a blank continues
// the previous field.
std::optional<PartHeaders> ReadPartHeaders(std::string_view body,
                                           std::size_t pos) {
  PartHeaders headers;
  while (true) {
    std::size_t eol = body.find('\n', pos);
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(pos, eol - pos);
    // Strips an optional CR, so header lines may end either way whatever the delimiter lines use.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = eol + 1;
    if (line.empty()) break;
    if (IsBlank(line.front())) {
      // A continuation needs a field before it.
      if (headers.fields.empty()) return std::nullopt;
      std::string& value = headers.fields.back().second;
      value += ' ';
      value += util::TrimBlanks(line);
      continue;
    }
    std::size_t colon = line.find(':');
    // A blank is no token character, so a space before the colon also rejects the part.
    if (colon == std::string_view::npos || colon == 0 ||
        !std::all_of(line.begin(), line.begin() + colon, IsTokenChar)) {
      return std::nullopt;
    }
    headers.fields.emplace_back(line.substr(0, colon),
                                util::TrimBlanks(line.substr(colon + 1)));
  }
  headers.content_start = pos;
  return headers;
}

// Name and file name from Content-Disposition: form-data; a part with
// another disposition, or one that does not parse, has neither.
void ReadDisposition(const PartHeaders& headers, FormPart& part) {
  for (const auto& [name, value] : headers.fields) {
    // The first Content-Disposition decides; later ones are not read.
    if (!util::EqualsIgnoreCase(name, "Content-Disposition")) continue;
    auto disposition = SplitHeaderValue(value);
    if (!disposition ||
        !util::EqualsIgnoreCase(disposition->type, "form-data")) {
      return;
    }
    if (const std::string* field = disposition->Parameter("name")) {
      part.name = *field;
    }
    // Presence matters apart from the value: filename="" sets an empty name, while a missing
    // parameter leaves nullopt.
    if (const std::string* file = disposition->Parameter("filename")) {
      part.filename = *file;
    }
    return;
  }
}

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>>
ParseHeaderParameters(std::string_view text) {
  // Each round consumes one ";" and one pair: `; a=1; B="x y"` gives a with 1, then b with x y.
  std::vector<std::pair<std::string, std::string>> parameters;
  while (true) {
    SkipBlanks(text);
    if (text.empty()) return parameters;
    if (text.front() != ';') return std::nullopt;
    text.remove_prefix(1);
    SkipBlanks(text);
    if (text.empty()) return parameters;  // a trailing ";"
    std::optional<std::string> name = ConsumeToken(text);
    if (!name) return std::nullopt;
    SkipBlanks(text);
    if (text.empty() || text.front() != '=') return std::nullopt;
    text.remove_prefix(1);
    SkipBlanks(text);
    // An empty value must be quoted: a="" is accepted, but a= fails because a token needs at least
    // one character.
    std::optional<std::string> value = !text.empty() && text.front() == '"'
                                           ? ConsumeQuoted(text)
                                           : ConsumeToken(text);
    if (!value) return std::nullopt;
    std::string key = Lower(*name);
    for (const auto& parameter : parameters) {
      // Compared after lowering, so "Name" and "name" count as a repeat.
      if (parameter.first == key) return std::nullopt;
    }
    parameters.emplace_back(std::move(key), std::move(*value));
  }
}

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  auto value = SplitHeaderValue(content_type);
  if (!value || !util::EqualsIgnoreCase(value->type, "multipart/form-data")) {
    return std::nullopt;
  }
  const std::string* boundary = value->Parameter("boundary");
  if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) {
    return std::nullopt;
  }
  return *boundary;
}

std::optional<std::vector<FormPart>> ParseMultipart(std::string_view body,
                                                    std::string_view boundary) {
  const std::string dash = "--" + std::string(boundary);

  // The preamble ends at the first delimiter line, which also tells how
  // lines end.
  std::string nl;
  std::size_t pos = 0;
  while (true) {
    std::size_t eol = body.find('\n', pos);
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = body.substr(pos, eol + 1 - pos);
    if (line.starts_with(dash)) {
      // A close delimiter before any part is a form with no parts, not an error.
      if (line.substr(dash.size()).starts_with("--")) {
        return std::vector<FormPart>();
      }
      // The ending found here is required of every later delimiter line.
      nl = line.ends_with("\r\n") ? "\r\n" : "\n";
      Delimiter delimiter = ClassifyDelimiter(body, pos + dash.size(), nl);
      if (delimiter.kind == Delimiter::kNext) {
        pos = delimiter.next_part;
        break;
      }
    }
    pos = eol + 1;
  }

  // The line break before a delimiter belongs to it, not to the content: "hi", CRLF, then the
  // delimiter gives "hi".
  const std::string separator = nl + dash;
  std::vector<FormPart> parts;
  while (true) {
    std::optional<PartHeaders> headers = ReadPartHeaders(body, pos);
    if (!headers) return std::nullopt;
    FormPart& part = parts.emplace_back();
    ReadDisposition(*headers, part);

    const std::size_t start = headers->content_start;
    // An empty part may meet its delimiter without a line ending first.
    Delimiter delimiter;
    std::size_t end = start;
    // Here `end` stays at `start`, so the content is empty. If the text proves to be no delimiter,
    // the search below goes on from the same place.
    if (body.substr(start).starts_with(dash)) {
      delimiter = ClassifyDelimiter(body, start + dash.size(), nl);
    }
    for (std::size_t from = start; delimiter.kind == Delimiter::kNone;) {
      // memmem (two-way search) stays linear whatever boundary the client
      // chose, and occurrences of the separator cannot overlap: its line
      // break stands only at its start.
      const void* found = ::memmem(body.data() + from, body.size() - from,
                                   separator.data(), separator.size());
      if (found == nullptr) return std::nullopt;  // no close delimiter
      end = std::size_t(static_cast<const char*>(found) - body.data());
      delimiter = ClassifyDelimiter(body, end + separator.size(), nl);
      // Resumes just past a lookalike, which stays in the content. With boundary "b" and LF
      // endings, x, LF, --bc, LF, --b-- first matches at 1, where "c" follows, then at 6, where
      // "--" closes; the content is the first six characters.
      from = end + 1;
    }
    part.content = body.substr(start, end - start);
    if (delimiter.kind == Delimiter::kClose) return parts;
    // Set for kNext, the only kind that can reach this point.
    pos = delimiter.next_part;
  }
}

std::optional<FormFile> FormFileOf(const Context& c, std::string_view field) {
  std::optional<std::string> boundary =
      MultipartBoundary(c.RequestHeader("Content-Type"));
  if (!boundary) return std::nullopt;
  std::optional<std::vector<FormPart>> parts =
      ParseMultipart(c.body(), *boundary);
  if (!parts) return std::nullopt;
  for (FormPart& part : *parts) {
    // The field name must match exactly, case included. Browsers send an empty file name when no
    // file was chosen, so such parts are passed over.
    if (part.name == field && part.filename && !part.filename->empty()) {
      // The file name is moved out because the parts die with this call; the content still points
      // into the body of `c`, which must stay unchanged while it is used.
      return FormFile{std::move(*part.filename), part.content};
    }
  }
  return std::nullopt;
}

}  // namespace http
