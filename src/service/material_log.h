#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "database/tx.h"
#include "model/material.h"
#include "model/material_log.h"
#include "repository/material_log.h"
#include "util/error.h"

namespace service {

using MaterialLogFilter = repository::MaterialLogFilter;
using MaterialLogPage = repository::MaterialLogPage;

// Writes and reads the change log of materials. Whether a failed write
// undoes the change it describes is the caller's decision.
class MaterialLogService {
 public:
  explicit MaterialLogService(database::Pool& db) : repository_(db) {}

  // A CREATE entry with the material as created, on the pool.
  util::Status LogCreate(const model::Material& material,
                         std::string_view operatorName);
  // The CREATE entries of many materials, inside the caller's transaction.
  util::Status LogCreatesTx(database::Tx& tx,
                            const std::vector<model::Material>& materials,
                            std::string_view operatorName);
  // An UPDATE entry comparing the records, on the pool; nothing when there
  // is no new record.
  util::Status LogUpdate(const model::Material* newMaterial,
                         const model::Material* oldMaterial,
                         std::string_view operatorName);
  // The same inside the caller's transaction.
  util::Status LogUpdateTx(database::Tx& tx, const model::Material* newMaterial,
                           const model::Material* oldMaterial,
                           std::string_view operatorName);

  util::Result<MaterialLogPage> List(int64_t organizationID,
                                     const MaterialLogFilter& filter,
                                     int64_t limit, int64_t offset);
  util::Result<std::vector<model::MaterialLog>> GetByMaterialID(
      int64_t organizationID, int64_t materialID);

 private:
  repository::MaterialLogRepo repository_;
};

}  // namespace service
