/*
 * Compares request conditions with a stored resource's validators, to tell whether the client's
 * copy is current or a range may be served. Entity tags go through one consuming parser, which
 * splits them into a weak flag and the opaque text; dates go through ParseHttpDate. A condition
 * that cannot be parsed counts as not met, so malformed input leads to false.
 */
#include "http/conditional_request.h"

#include <optional>

#include "http/http_date.h"

namespace http {
namespace {

struct EntityTag {
  bool weak = false;
  std::string_view opaque;  // without quotes
};

// Reads one entity tag from the front of `text` and consumes it.
std::optional<EntityTag> ConsumeEntityTag(std::string_view& text) {
  EntityTag tag;
  if (text.starts_with("W/")) {
    tag.weak = true;
    text.remove_prefix(2);
  }
  if (text.empty() || text.front() != '"') return std::nullopt;
  size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  // For "abc" with its quotes, close is 4: three characters are kept and five consumed.
  tag.opaque = text.substr(1, close - 1);
  text.remove_prefix(close + 1);
  return tag;
}

std::optional<EntityTag> ParseEntityTag(std::string_view text) {
  std::optional<EntityTag> tag = ConsumeEntityTag(text);
  // Text left over after the tag makes it invalid, so a list is not taken for a single tag.
  if (!tag || !text.empty()) return std::nullopt;
  return tag;
}

bool AnyTagMatchesWeakly(std::string_view list, std::string_view etag) {
  std::optional<EntityTag> current = ParseEntityTag(etag);
  if (!current) return false;
  while (true) {
    while (!list.empty() && (list.front() == ' ' || list.front() == '\t' ||
                             list.front() == ',')) {
      list.remove_prefix(1);
    }
    if (list.empty()) return false;
    if (list.front() == '*') return true;
    std::optional<EntityTag> tag = ConsumeEntityTag(list);
    if (!tag) return false;
    // The weak flags are ignored here: W/"a" matches "a".
    if (tag->opaque == current->opaque) return true;
  }
}

}  // namespace

bool IsNotModified(std::string_view if_none_match,
                   std::string_view if_modified_since,
                   const Validators& validators) {
  if (!if_none_match.empty()) {
    // Returns even without a match, so the date is not consulted once If-None-Match is present.
    return AnyTagMatchesWeakly(if_none_match, validators.etag);
  }
  if (if_modified_since.empty()) return false;
  std::optional<std::time_t> since = ParseHttpDate(if_modified_since);
  return since && validators.last_modified <= *since;
}

bool RangeConditionHolds(std::string_view if_range,
                         const Validators& validators) {
  if (if_range.empty()) return true;
  if (if_range.starts_with('"') || if_range.starts_with("W/")) {
    std::optional<EntityTag> requested = ParseEntityTag(if_range);
    std::optional<EntityTag> current = ParseEntityTag(validators.etag);
    // One weak tag on either side is enough to fail.
    return requested && current && !requested->weak && !current->weak &&
           requested->opaque == current->opaque;
  }
  std::optional<std::time_t> date = ParseHttpDate(if_range);
  return date && *date == validators.last_modified;
}

}  // namespace http
