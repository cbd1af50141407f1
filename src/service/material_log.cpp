/*
 * Turns material changes into log records and hands them to the repository. Single and bulk
 * creation share one entry builder, so both store the same kind of record, while updates go
 * through buildUpdateLog. The Tx variants write through the caller's transaction and the others
 * through the repository alone; a repository error is returned to the caller unchanged. The
 * reading methods pass their arguments straight on, organization included.
 */
#include "service/material_log.h"

#include <fmt/format.h>

#include "service/material_changes.h"

namespace service {

namespace {

// The ID is copied from the material, so the material must already have its ID when this runs;
// otherwise the entry points at no stored record.
model::MaterialLog CreateEntry(const model::Material& material,
                               std::string_view operatorName) {
  model::MaterialLog log;
  log.OperationType = "CREATE";
  log.MaterialID = material.ID;
  log.NewValue = materialJSON(&material);
  log.Operator = std::string(operatorName);
  log.Description = fmt::format("新增物料：{}", material.Name);
  return log;
}

}  // namespace

util::Status MaterialLogService::LogCreate(const model::Material& material,
                                           std::string_view operatorName) {
  model::MaterialLog log = CreateEntry(material, operatorName);
  return repository_.Create(log);
}

util::Status MaterialLogService::LogCreatesTx(
    database::Tx& tx, const std::vector<model::Material>& materials,
    std::string_view operatorName) {
  // One entry per material in the given order, written with a single repository call.
  std::vector<model::MaterialLog> logs;
  logs.reserve(materials.size());
  for (const model::Material& material : materials) {
    logs.push_back(CreateEntry(material, operatorName));
  }
  return repository_.CreateManyTx(tx, logs);
}

util::Status MaterialLogService::LogUpdate(const model::Material* newMaterial,
                                           const model::Material* oldMaterial,
                                           std::string_view operatorName) {
  // Without a new record there is nothing to describe, so this reports success and writes nothing.
  // A null old record is not caught here but passed to buildUpdateLog.
  if (newMaterial == nullptr) return {};
  model::MaterialLog log =
      buildUpdateLog(*newMaterial, oldMaterial, operatorName);
  return repository_.Create(log);
}

util::Status MaterialLogService::LogUpdateTx(database::Tx& tx,
                                             const model::Material* newMaterial,
                                             const model::Material* oldMaterial,
                                             std::string_view operatorName) {
  if (newMaterial == nullptr) return {};
  model::MaterialLog log =
      buildUpdateLog(*newMaterial, oldMaterial, operatorName);
  return repository_.CreateTx(tx, log);
}

util::Result<MaterialLogPage> MaterialLogService::List(
    int64_t organizationID, const MaterialLogFilter& filter, int64_t limit,
    int64_t offset) {
  return repository_.List(organizationID, filter, limit, offset);
}

util::Result<std::vector<model::MaterialLog>>
MaterialLogService::GetByMaterialID(int64_t organizationID,
                                    int64_t materialID) {
  return repository_.GetByMaterialID(organizationID, materialID);
}

}  // namespace service
