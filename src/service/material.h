#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "database/errors.h"
#include "database/pool.h"
#include "database/tx.h"
#include "model/material.h"
#include "repository/material.h"
#include "service/material_log.h"
#include "util/error.h"

namespace service {

// The unit text of a material created without one.
inline constexpr std::string_view kDefaultMaterialUnit = "pcs";

inline constexpr util::ErrorKind ErrInvalidMaterialCategory{
    "请选择有效的小类类型"};
inline constexpr util::ErrorKind ErrInvalidMaterialUnit{"请选择有效的单位"};
// The errors of the catalogue that callers tell apart.
using database::ErrNoRows;  // the material is not in the organization
using repository::ErrDuplicateMaterialCode;
using repository::ErrMaterialHasStock;
using repository::ErrMaterialMissing;

using MaterialPage = repository::MaterialPage;
using repository::kMaterialSortColumns;
using repository::MaterialFilter;

// The material catalogue of each organization. Creation and update are
// logged after they commit (a failed log write only warns); obsolete and
// restore log inside their transaction, so a failed log write undoes them.
class MaterialService {
 public:
  explicit MaterialService(database::Pool& db)
      : repository_(db), material_logs_(db) {}

  // Creates the material of `request`, whose organization the caller has
  // set; numbered by the category's code rule when the code is its current
  // preview. The material as stored.
  util::Result<model::Material> Create(
      const model::CreateMaterialRequest& request,
      std::string_view operatorName);
  // ErrNoRows when the organization has no such material.
  util::Result<model::Material> GetByID(int64_t organizationID, int64_t id);
  util::Result<MaterialPage> List(int64_t organizationID,
                                  const MaterialFilter& filter, int64_t limit,
                                  int64_t offset,
                                  const repository::ListOrder& order);
  // The material as read after the update; nullopt when that read failed
  // (the update stands).
  util::Result<std::optional<model::Material>> Update(
      int64_t organizationID, int64_t id,
      const model::UpdateMaterialRequest& request,
      std::string_view operatorName);
  util::Status Obsolete(int64_t organizationID, int64_t id,
                        std::string_view operatorName);
  util::Status Restore(int64_t organizationID, int64_t id,
                       std::string_view operatorName);

  // False without error when the material is not in the organization.
  util::Result<bool> Exists(int64_t organizationID, int64_t id);
  // True exactly when the material is in the organization and active.
  util::Result<bool> IsActive(int64_t organizationID, int64_t id);
  util::Result<bool> BelongsToCompany(int64_t organizationID, int64_t id);

 private:
  using StatusChange = util::Status (repository::MaterialRepo::*)(database::Tx&,
                                                                  int64_t,
                                                                  int64_t);

  util::Status validateCategory(std::optional<int64_t> categoryID,
                                int64_t organizationID);
  util::Status validateUnit(std::optional<int64_t> unitID,
                            int64_t organizationID);
  // Obsolete and restore: the change, then its log entry, in one
  // transaction.
  util::Status changeStatus(int64_t organizationID, int64_t id,
                            std::string_view operatorName, StatusChange change,
                            std::string_view status);

  repository::MaterialRepo repository_;
  MaterialLogService material_logs_;
};

}  // namespace service
