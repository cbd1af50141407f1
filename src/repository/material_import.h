#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/pool.h"
#include "database/tx.h"
#include "model/master_data.h"
#include "model/material.h"
#include "util/error.h"

namespace repository {

// Rows one multi-row statement writes, and codes one lookup names: large
// enough that an import of thousands of rows takes a few dozen statements,
// small enough that each stays far below the database's packet size.
inline constexpr size_t kImportChunkRows = 500;

// The keys the code columns' collation compares `texts` by, in order: texts
// the database takes for the same code (in another letter case, say) have
// the same key. One statement for any number of texts.
util::Result<std::vector<std::string>> CodeCollationKeys(
    database::Executor& executor, const std::vector<std::string>& texts);

// The reads and writes of the spreadsheet imports, a few statements for a
// whole sheet. Codes are compared by the database (case-insensitively, as the
// columns' collation does), so a lookup may return a stored code that
// differs from the one asked for in letter case.
class MaterialImportRepo {
 public:
  explicit MaterialImportRepo(database::Pool& db) : db_(db) {}

  util::Result<database::Tx> BeginTx() { return db_.BeginTx(); }

  // The organization's categories whose codes are among `codes`, with
  // their parent and status.
  util::Result<std::vector<model::MaterialCategory>> CategoriesByCodeTx(
      database::Tx& tx, int64_t organizationID,
      const std::vector<std::string>& codes);
  // The organization's units whose codes are among `codes`.
  util::Result<std::vector<model::Unit>> UnitsByCodeTx(
      database::Tx& tx, int64_t organizationID,
      const std::vector<std::string>& codes);
  // The organization's stored material codes among `codes`.
  util::Result<std::vector<std::string>> ExistingCodesTx(
      database::Tx& tx, int64_t organizationID,
      const std::vector<std::string>& codes);

  // The organization's active materials whose names are among `names`.
  util::Result<std::vector<model::Material>> ActiveMaterialsNamedTx(
      database::Tx& tx, int64_t organizationID,
      const std::vector<std::string>& names);

  // The organization's materials whose codes are among `codes`, read on
  // the pool.
  util::Result<std::vector<model::Material>> MaterialsByCode(
      int64_t organizationID, const std::vector<std::string>& codes);

  // The category's active code rule, locked until the transaction ends
  // when `lock`; nullopt without one.
  util::Result<std::optional<model::CodeRule>> CodeRuleTx(
      database::Tx& tx, int64_t organizationID, int64_t categoryID, bool lock);
  util::Status AdvanceCodeRuleTx(database::Tx& tx, int64_t ruleID,
                                 int64_t nextSequence);

  // Inserts the materials in chunks, then reads each chunk back, so that
  // every record holds its row as stored (id and times included).
  // ErrDuplicateMaterialCode when a code is taken after all.
  util::Status InsertAllTx(database::Tx& tx,
                           std::vector<model::Material>& materials);

 private:
  database::Pool& db_;
};

}  // namespace repository
