#pragma once

// What the spreadsheet import routes share: the bound on their rows, the
// answer to a checked sheet and the Idempotency-Key of an upload.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "handler/idempotent_creation.h"
#include "http/context.h"
#include "model/spreadsheet_import.h"
#include "response/response.h"
#include "service/idempotency.h"
#include "util/error.h"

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

// Imports a whole sheet once per Idempotency-Key: `import(idempotent)`
// checks the sheet and, when no row is refused, writes it and stores the
// answer under the key. A refused sheet stores nothing, so corrected it may
// be sent again under the same key. `failed(err)` answers other failures.
template <typename Verdict, typename Import, typename Failed>
void ImportIdempotently(http::Context& c, service::IdempotencyService& keys,
                        int64_t organizationID, std::string_view created,
                        Import&& import, Failed&& failed) {
  // Ends the keyed creation without storing the refusal.
  static constexpr util::ErrorKind kRowsRefused{"rows refused"};
  std::optional<Verdict> refused;
  CreateIdempotently<Verdict>(
      c, keys, organizationID, 201, created,
      [&](service::IdempotentCreation<Verdict>* idempotent)
          -> util::Result<Verdict> {
        util::Result<Verdict> verdict = import(idempotent);
        if (verdict && !verdict->Errors.empty()) {
          refused = std::move(*verdict);
          return util::Unexpected(util::Error(kRowsRefused));
        }
        return verdict;
      },
      [&](const util::Error& err) {
        if (refused) {
          AnswerImportVerdict(c, *refused, created);
        } else {
          failed(err);
        }
      });
}

}  // namespace handler
