#pragma once

// What the spreadsheet import routes share: the bound on their rows and
// the answer to a checked sheet.

#include <fmt/format.h>

#include <cstddef>
#include <set>
#include <string_view>

#include "http/context.h"
#include "model/spreadsheet_import.h"
#include "response/response.h"

namespace handler {

// Answers 400 and returns false when a sheet has more rows than one
// import takes, before anything is read from the database.
bool checkImportRows(http::Context& c, size_t rows);

// A sheet with refused rows is answered 400 with the verdict, which lists
// them; a dry run that refused none 200 "success"; a booked sheet 201 with
// `created`.
template <typename Verdict>
void AnswerImportVerdict(http::Context& c, const Verdict& verdict,
                         std::string_view created) {
  if (!verdict.Errors.empty()) {
    std::set<int64_t> rows;
    for (const model::ImportRowIssue& issue : verdict.Errors) {
      rows.insert(issue.Row);
    }
    response::ErrorWithData(
        c, 400, fmt::format("{} 行数据有误，未导入任何数据", rows.size()),
        verdict);
  } else if (verdict.DryRun) {
    response::Success(c, verdict);
  } else {
    response::Created(c, created, verdict);
  }
}

}  // namespace handler
