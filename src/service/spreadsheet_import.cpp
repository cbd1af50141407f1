/*
 * Gives spreadsheet imports a cache of the database's comparison keys for codes, with helpers to
 * count characters and to build and order row findings. Learn must have succeeded for a code
 * before Of is asked for it. Both trim trailing blanks the same way, so "A1 " and "A1" share one
 * entry.
 */
#include "service/spreadsheet_import.h"

#include <algorithm>

#include "repository/material_import.h"

namespace service {
namespace {

std::string_view TrimTrailingBlanks(std::string_view code) {
  size_t end = code.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view()
                                       : code.substr(0, end + 1);
}

}  // namespace

util::Status CodeKeys::Learn(const std::vector<std::string>& codes) {
  std::vector<std::string> unknown;
  for (const std::string& code : codes) {
    std::string trimmed(TrimTrailingBlanks(code));
    if (trimmed.empty()) {
      keys_.try_emplace(std::move(trimmed));
    } else if (!keys_.contains(trimmed)) {
      // The empty placeholder keeps a repeat later in the same batch from being asked for again.
      keys_.emplace(trimmed, std::string());
      unknown.push_back(std::move(trimmed));
    }
  }
  if (unknown.empty()) return {};
  auto keys = repository::CodeCollationKeys(executor_, unknown);
  if (!keys) {
    // Left in place, the placeholders would pass for known codes: the next Learn would skip them
    // and Of would return empty keys.
    for (const std::string& code : unknown) keys_.erase(code);
    return util::Unexpected(keys.error());
  }
  // Keys are matched to codes by position.
  for (size_t i = 0; i < unknown.size(); ++i) {
    keys_[unknown[i]] = std::move((*keys)[i]);
  }
  return {};
}

const std::string& CodeKeys::Of(std::string_view code) const {
  // Throws std::out_of_range for a code that Learn has not stored.
  return keys_.at(std::string(TrimTrailingBlanks(code)));
}

size_t CharacterCount(std::string_view text) {
  // Every character has exactly one byte that is not a continuation byte.
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(),
      [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

model::ImportRowIssue Issue(size_t index, std::string_view field,
                            std::string_view message) {
  model::ImportRowIssue issue;
  issue.Row = static_cast<int64_t>(index + 1);
  issue.Field = std::string(field);
  issue.Message = std::string(message);
  return issue;
}

void SortByRow(std::vector<model::ImportRowIssue>& issues) {
  std::stable_sort(
      issues.begin(), issues.end(),
      [](const model::ImportRowIssue& a, const model::ImportRowIssue& b) {
        return a.Row < b.Row;
      });
}

}  // namespace service
