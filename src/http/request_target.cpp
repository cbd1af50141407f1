/*
 * Breaks a raw request target into a decoded path and a still encoded query, and a query into
 * decoded pairs. Both parsers split on the delimiters first and decode afterwards, so an escaped
 * "%3F" stays in the path and an escaped "%26" stays in its value. They differ on malformed
 * escapes: one in the path rejects the whole target, one in a query costs only its own pair.
 */
#include "http/request_target.h"

#include <algorithm>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>

namespace http {
namespace {

namespace urls = boost::urls;

std::optional<std::string> Decode(std::string_view encoded,
                                  bool space_as_plus) {
  // A malformed escape comes back as an error result here, so the decode below only sees valid
  // text.
  auto checked = urls::make_pct_string_view(encoded);
  if (!checked) return std::nullopt;
  return checked->decode(urls::encoding_opts(space_as_plus));
}

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) (RFC 3986).
bool IsScheme(std::string_view text) {
  auto alpha = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  return !text.empty() && alpha(text.front()) &&
         std::ranges::all_of(text, [&](char c) {
           return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                  c == '.';
         });
}

// "http://host:port/path" -> "/path"; the authority is not ours to check.
// Text before "://" that is no scheme stays, so the target fails as not
// absolute instead of a "?" in it passing for the query's.
std::string_view StripSchemeAndAuthority(std::string_view target) {
  size_t scheme_end = target.find("://");
  if (target.starts_with('/') || scheme_end == std::string_view::npos ||
      !IsScheme(target.substr(0, scheme_end))) {
    return target;
  }
  std::string_view rest = target.substr(scheme_end + 3);
  size_t path_start = rest.find_first_of("/?");
  if (path_start == std::string_view::npos) return "/";
  // A "?" directly after the authority means there is no path; the empty view then fails the
  // leading "/" check in ParseRequestTarget.
  if (rest[path_start] == '?') return {};
  return rest.substr(path_start);
}

}  // namespace

std::optional<RequestTarget> ParseRequestTarget(std::string_view target) {
  target = StripSchemeAndAuthority(target);
  if (!target.starts_with('/')) return std::nullopt;
  size_t question = target.find('?');
  std::string_view raw_path = target.substr(0, question);
  std::optional<std::string> path = Decode(raw_path, false);
  if (!path) return std::nullopt;
  RequestTarget result{std::move(*path), {}};
  if (question != std::string_view::npos) {
    result.query = target.substr(question + 1);
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> ParseQuery(
    std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view()
                                          : query.substr(amp + 1);
    // Empty pieces are passed over: "a=1&&b" yields ("a", "1") and ("b", "").
    if (pair.empty()) continue;
    size_t equals = pair.find('=');
    // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c".
    std::optional<std::string> key = Decode(pair.substr(0, equals), true);
    std::optional<std::string> value =
        equals == std::string_view::npos
            ? std::string()
            : Decode(pair.substr(equals + 1), true);
    if (key && value) pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

}  // namespace http
