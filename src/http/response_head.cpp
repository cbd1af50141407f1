/*
 * Builds the status line and header block of an answer in a single string. Date comes first, then
 * the caller's headers that pass the token and framing checks, then the fields derived from the
 * head itself, and last the blank line. Each field goes through AppendField, which cleans the
 * value as it is copied.
 */
#include "http/response_head.h"

#include <fmt/format.h>

#include <boost/beast/http/status.hpp>

#include "util/strings.h"

namespace http {
namespace {

namespace bhttp = boost::beast::http;

bool IsToken(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and caught by the first test; where it
    // is unsigned, the second one catches them.
    if (c <= ' ' || c >= 127 || kSeparators.find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool IsFraming(std::string_view name) {
  return util::EqualsIgnoreCase(name, "Content-Length") ||
         util::EqualsIgnoreCase(name, "Transfer-Encoding") ||
         util::EqualsIgnoreCase(name, "Connection");
}

void AppendValue(std::string& out, std::string_view value) {
  size_t start = out.size();
  out += value;
  // A plain loop: find_first_of with a set goes through the set per byte.
  for (size_t i = start; i < out.size(); ++i) {
    char c = out[i];
    if (c == '\r' || c == '\n' || c == '\0') out[i] = ' ';
  }
}

void AppendField(std::string& out, std::string_view name,
                 std::string_view value) {
  out += name;
  out += ": ";
  AppendValue(out, value);
  out += "\r\n";
}

}  // namespace

void SerializeResponseHead(const ResponseHead& head, std::string& out) {
  out.clear();
  out += head.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  fmt::format_int status(head.status);
  out.append(status.data(), status.size());
  out += ' ';
  bhttp::status known = bhttp::int_to_status(head.status);
  // A code Beast does not know gets an empty reason, since obsolete_reason would return
  // placeholder text; the space after the code stays.
  if (known != bhttp::status::unknown) out += bhttp::obsolete_reason(known);
  out += "\r\n";
  AppendField(out, "Date", head.date);
  if (head.headers != nullptr) {
    for (const Context::Header& header : *head.headers) {
      if (IsToken(header.name) && !IsFraming(header.name)) {
        AppendField(out, header.name, header.value);
      }
    }
  }
  if (!head.content_type.empty()) {
    AppendField(out, "Content-Type", head.content_type);
  }
  // Tests for presence, not for a nonzero value: a length of 0 is still written.
  if (head.content_length) {
    fmt::format_int length(*head.content_length);
    AppendField(out, "Content-Length",
                std::string_view(length.data(), length.size()));
  }
  // HTTP/1.1 keeps connections open by default and HTTP/1.0 closes them, so the field is written
  // only when the answer departs from its version's default.
  if (head.version == 10 && head.keep_alive) {
    AppendField(out, "Connection", "keep-alive");
  } else if (head.version != 10 && !head.keep_alive) {
    AppendField(out, "Connection", "close");
  }
  out += "\r\n";
}

}  // namespace http
