#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/material_import.h"
#include "repository/material_import.h"
#include "service/idempotency.h"
#include "service/material_log.h"
#include "util/error.h"

namespace service {

// Catalogues brought in from a spreadsheet, a whole sheet at a time.
class MaterialImportService {
 public:
  explicit MaterialImportService(database::Pool& db)
      : repository_(db), material_logs_(db), keys_(db) {}

  // Checks every row with the rules of creating a material, numbering rows
  // without a code by their category's code rule in row order. Rows whose
  // code the organization already has are skipped, and so are rows without
  // a code that equal an active material of the organization in everything
  // but the code. Unless `dryRun` or some row is refused, creates the rest
  // with their CREATE change-log entries in one transaction, which holds
  // the numbering rules locked and stores the answer under the
  // Idempotency-Key of `idempotent` (none in a dry run). The verdict lists
  // what was (or would be) created, skipped and refused; refused rows are
  // an answer, not an error.
  util::Result<model::MaterialImportResult> Import(
      int64_t organizationID, const std::vector<model::MaterialImportRow>& rows,
      bool dryRun, std::string_view operatorName,
      IdempotentCreation<model::MaterialImportResult>* idempotent);

 private:
  util::Result<model::MaterialImportResult> attempt(
      int64_t organizationID, const std::vector<model::MaterialImportRow>& rows,
      bool dryRun, std::string_view operatorName,
      IdempotentCreation<model::MaterialImportResult>* idempotent);

  repository::MaterialImportRepo repository_;
  MaterialLogService material_logs_;
  IdempotencyService keys_;
};

}  // namespace service
