#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "database/tx.h"
#include "model/material_log.h"
#include "util/error.h"

namespace repository {

struct MaterialLogPage {
  std::vector<model::MaterialLog> Items;
  int64_t Total = 0;
};

// The list filters, passed on as text: the database compares them with the
// columns. Empty ones are left out.
struct MaterialLogFilter {
  std::string OperationType;
  std::string MaterialID;
  std::string StartDate;
  std::string EndDate;
};

// A bare date as the end of a range means the whole day: " 23:59:59" is
// appended unless a time (a colon after the first blank) is already there.
std::string normalizeEndDate(std::string_view text);

// The change log of materials. It has no organization column: every read
// joins the material and filters on its organization.
class MaterialLogRepo {
 public:
  explicit MaterialLogRepo(database::Pool& db) : db_(db) {}

  // Store the new id in `log`; Create on the pool, CreateTx inside the
  // caller's transaction so the entry commits with its change.
  util::Status Create(model::MaterialLog& log);
  util::Status CreateTx(database::Tx& tx, model::MaterialLog& log);
  // Many entries inside the caller's transaction, a few hundred a
  // statement; their ids are not read.
  util::Status CreateManyTx(database::Tx& tx,
                            const std::vector<model::MaterialLog>& logs);

  // Newest first, with the number of matching entries.
  util::Result<MaterialLogPage> List(int64_t organizationID,
                                     const MaterialLogFilter& filter,
                                     int64_t limit, int64_t offset);
  // Every entry of the material, newest first; [] when none.
  util::Result<std::vector<model::MaterialLog>> GetByMaterialID(
      int64_t organizationID, int64_t materialID);

 private:
  util::Status insertLog(database::Executor& executor, model::MaterialLog& log);

  database::Pool& db_;
};

}  // namespace repository
