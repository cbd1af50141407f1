#include "service/spreadsheet_import.h"

#include <algorithm>

namespace service {

std::string CodeKey(std::string_view code) {
  size_t end = code.find_last_not_of(' ');
  code = end == std::string_view::npos ? std::string_view()
                                       : code.substr(0, end + 1);
  std::string key(code);
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return key;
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
