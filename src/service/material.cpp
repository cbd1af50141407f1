/*
 * Keeps each organization's material catalogue: it checks input, hands the write to the repository
 * and records the change in the material log. Create and Update let the repository finish its
 * write and then log separately, while obsoleting and restoring share one path that writes status
 * and log in a transaction opened here. Exists and IsActive go through GetByID and turn its
 * ErrNoRows into a plain false. Changes to a stored material read the old record first, because
 * the log compares old with new, and are run again on a deadlock.
 */
#include "service/material.h"

#include <utility>

#include "service/deadlock_retry.h"
#include "service/errors.h"
#include "service/normalize.h"
#include "util/log.h"

namespace service {
namespace {

// The material is already committed when this is called, so the failure goes to the program log
// and is not returned.
void WarnLogFailed(const util::Error& err) {
  util::Logf("Warning: failed to create material log: {}", err.text());
}

// A finding of "no such material" is an answer, not a failure.
util::Result<bool> FoundWhere(int64_t organizationID, int64_t id,
                              MaterialService& service,
                              bool (*accept)(const model::Material&)) {
  auto material = service.GetByID(organizationID, id);
  if (!material) {
    // Other errors are passed on, so a failed read is not mistaken for a missing material.
    if (material.error().Is(ErrNoRows)) return false;
    return util::Unexpected(material.error());
  }
  return accept(*material);
}

}  // namespace

util::Status MaterialService::validateCategory(
    std::optional<int64_t> categoryID, int64_t organizationID) {
  // A category is required: a missing id and ids of zero or below are refused before any query.
  if (!categoryID || *categoryID <= 0) return Fail(ErrInvalidMaterialCategory);
  auto active = repository_.IsActiveSubcategory(*categoryID, organizationID);
  if (!active) return util::Unexpected(active.error());
  if (!*active) return Fail(ErrInvalidMaterialCategory);
  return {};
}

util::Status MaterialService::validateUnit(std::optional<int64_t> unitID,
                                           int64_t organizationID) {
  // Unlike the category, the unit may be left out; an id that is given must be positive and
  // active.
  if (!unitID) return {};
  if (*unitID <= 0) return Fail(ErrInvalidMaterialUnit);
  auto active = repository_.IsActiveUnit(*unitID, organizationID);
  if (!active) return util::Unexpected(active.error());
  if (!*active) return Fail(ErrInvalidMaterialUnit);
  return {};
}

util::Result<model::Material> MaterialService::Create(
    const model::CreateMaterialRequest& request,
    std::string_view operatorName) {
  const int64_t organization_id = request.OrganizationID;
  if (auto valid = RequireOrganization(organization_id); !valid) {
    return util::Unexpected(valid.error());
  }
  if (auto valid = validateCategory(request.CategoryID, organization_id);
      !valid) {
    return util::Unexpected(valid.error());
  }
  if (auto valid = validateUnit(request.BaseUnitID, organization_id); !valid) {
    return util::Unexpected(valid.error());
  }

  model::Material material;
  material.OrganizationID = organization_id;
  material.MaterialCode = request.MaterialCode;
  material.Name = request.Name;
  material.MaterialImage = request.MaterialImage;
  material.Spec = request.Spec;
  material.ManufacturerModel = request.ManufacturerModel;
  material.CategoryID = request.CategoryID;
  material.BaseUnitID = request.BaseUnitID;
  // The unit text is independent of BaseUnitID: an empty one is stored as pcs even when a base
  // unit is given.
  material.Unit =
      request.Unit.empty() ? std::string(kDefaultMaterialUnit) : request.Unit;
  material.Status = "active";
  material.Version = 1;
  if (auto created =
          repository_.CreateWithCodeRule(material, request.MaterialCode);
      !created) {
    return util::Unexpected(created.error());
  }

  if (auto logged = material_logs_.LogCreate(material, operatorName); !logged) {
    WarnLogFailed(logged.error());
  }
  return material;
}

util::Result<model::Material> MaterialService::GetByID(int64_t organizationID,
                                                       int64_t id) {
  model::Material material;
  if (auto read = repository_.GetByID(organizationID, id, material); !read) {
    return util::Unexpected(read.error());
  }
  return material;
}

util::Result<MaterialPage> MaterialService::List(
    int64_t organizationID, const MaterialFilter& filter, int64_t limit,
    int64_t offset, const repository::ListOrder& order) {
  return repository_.List(organizationID, filter, limit, offset, order);
}

util::Result<std::optional<model::Material>> MaterialService::Update(
    int64_t organizationID, int64_t id,
    const model::UpdateMaterialRequest& request,
    std::string_view operatorName) {
  // Read before the update for two uses: to see whether category or unit changes, and as the old
  // side of the log entry.
  auto current = GetByID(organizationID, id);
  if (!current) return util::Unexpected(current.error());

  // Checked even when the category is unchanged, as the comparison below would let through a
  // missing or non-positive id that equals the stored one.
  if (!request.CategoryID || *request.CategoryID <= 0) {
    return util::Unexpected(util::Error(ErrInvalidMaterialCategory));
  }
  // Keeping a category or unit that has become inactive is allowed; only a
  // new one must be active.
  if (current->CategoryID != request.CategoryID) {
    if (auto valid = validateCategory(request.CategoryID, organizationID);
        !valid) {
      return util::Unexpected(valid.error());
    }
  }
  // Without a base unit in the request there is nothing to validate, and one equal to the stored
  // unit skips the check.
  if (request.BaseUnitID && current->BaseUnitID != request.BaseUnitID) {
    if (auto valid = validateUnit(request.BaseUnitID, organizationID); !valid) {
      return util::Unexpected(valid.error());
    }
  }

  // It locks the material's balances, which orders lock too, in an order
  // the database may find crossed; it is then run again.
  if (auto updated = RetryOnDeadlock(
          organizationID,
          [&] { return repository_.Update(organizationID, id, request); });
      !updated) {
    return util::Unexpected(updated.error());
  }

  auto changed = GetByID(organizationID, id);
  if (!changed) {
    // Without the new record there is nothing to compare, so no log entry is written either.
    util::Logf("Warning: failed to get new material for logging: {}",
               changed.error().text());
    return std::optional<model::Material>();
  }
  if (auto logged =
          material_logs_.LogUpdate(&*changed, &*current, operatorName);
      !logged) {
    WarnLogFailed(logged.error());
  }
  return std::optional<model::Material>(std::move(*changed));
}

util::Status MaterialService::Obsolete(int64_t organizationID, int64_t id,
                                       std::string_view operatorName) {
  return changeStatus(organizationID, id, operatorName,
                      &repository::MaterialRepo::ObsoleteTx, "obsolete");
}

util::Status MaterialService::Restore(int64_t organizationID, int64_t id,
                                      std::string_view operatorName) {
  return changeStatus(organizationID, id, operatorName,
                      &repository::MaterialRepo::RestoreTx, "active");
}

// Obsolete and restore differ in the repository method and the status text passed in; the two must
// agree, since the method changes the row and the text is what the log shows.
util::Status MaterialService::changeStatus(int64_t organizationID, int64_t id,
                                           std::string_view operatorName,
                                           StatusChange change,
                                           std::string_view status) {
  auto before = GetByID(organizationID, id);
  if (!before) return util::Unexpected(before.error());

  // The new side of the log entry is built from the earlier read, with the status replaced and the
  // version one higher, for example 4 becoming 5; it is not read back.
  model::Material after = *before;
  after.Status = std::string(status);
  after.Version = before->Version + 1;
  // Each try opens a new transaction, since a deadlock ends the one it hit; before and after are
  // built once and used by every try.
  return RetryOnDeadlock(organizationID, [&]() -> util::Status {
    auto tx = repository_.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    if (auto changed = (repository_.*change)(*tx, organizationID, id);
        !changed) {
      return changed;
    }
    if (auto logged =
            material_logs_.LogUpdateTx(*tx, &after, &*before, operatorName);
        !logged) {
      return logged;
    }
    return tx->Commit();
  });
}

util::Result<bool> MaterialService::Exists(int64_t organizationID, int64_t id) {
  return FoundWhere(organizationID, id, *this,
                    [](const model::Material&) { return true; });
}

util::Result<bool> MaterialService::IsActive(int64_t organizationID,
                                             int64_t id) {
  // A status other than active gives false, the same answer as a missing material, so a caller
  // cannot tell the two apart from this alone.
  return FoundWhere(organizationID, id, *this,
                    [](const model::Material& material) {
                      return material.Status == "active";
                    });
}

util::Result<bool> MaterialService::BelongsToCompany(int64_t organizationID,
                                                     int64_t id) {
  // Asks the repository directly instead of loading the record as Exists does.
  return repository_.Exists(organizationID, id);
}

}  // namespace service
