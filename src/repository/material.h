#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "database/tx.h"
#include "model/master_data.h"
#include "model/material.h"
#include "repository/list_order.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrDuplicateMaterialCode{"物料编码已存在"};
inline constexpr util::ErrorKind ErrMaterialMissing{"物料不存在"};
inline constexpr util::ErrorKind ErrMaterialHasStock{
    "该物料仍有库存，无法作废"};

// How many numbers the rule path tries before giving up.
inline constexpr int kCodeProbeLimit = 1000;
// The failure of a rule that found no free code within that many.
std::string ExhaustedCodeRuleText(std::string_view prefix);

// What the material list keeps. `status` is active, obsolete or all; a
// non-empty `search` matches code or name with LIKE, its own % and _ acting
// as wildcards; `category_id` keeps that category and its subcategories;
// non-empty `ids` keeps only those materials.
struct MaterialFilter {
  std::string_view search;
  // Exactly this code, as a scanner reads it from a label.
  std::string_view code;
  std::string_view status = "active";
  std::optional<int64_t> category_id;
  std::vector<int64_t> ids;
};

// What the material list sorts by; the id breaks ties.
inline constexpr SortColumn kMaterialSortColumns[] = {
    {"code", "material_code"},
    {"name", "name"},
    {"created_at", "created_at"},
    {"updated_at", "updated_at"},
};

struct MaterialPage {
  std::vector<model::Material> Items;
  int64_t Total = 0;
};

// The materials of each organization. Every statement filters on the
// organization, so an id of another organization is simply not found.
class MaterialRepo {
 public:
  explicit MaterialRepo(database::Pool& db) : db_(db) {}

  util::Result<bool> Exists(int64_t organizationID, int64_t id);
  util::Result<bool> IsActiveSubcategory(int64_t categoryID,
                                         int64_t organizationID);
  util::Result<bool> IsActiveUnit(int64_t unitID, int64_t organizationID);

  // Reads the material into `into`; database::ErrNoRows when absent.
  util::Status GetByID(int64_t organizationID, int64_t id,
                       model::Material& into);
  // Newest first unless `order` names a column.
  util::Result<MaterialPage> List(int64_t organizationID,
                                  const MaterialFilter& filter, int64_t limit,
                                  int64_t offset, const ListOrder& order);

  // Inserts `material` in one transaction that holds the category's active
  // code rule locked throughout. When `submittedCode` is byte for byte the
  // rule's current preview, the material gets the first free code at or
  // after the counter and the counter moves one past it; any other code is
  // used as typed. On success `material` holds the row as stored; on
  // failure nothing was written. ErrDuplicateMaterialCode when the code is
  // taken; "编码规则 <prefix> 的可用流水号已用尽" when the rule finds no free
  // code.
  util::Status CreateWithCodeRule(model::Material& material,
                                  std::string_view submittedCode);

  // Writes only the fields the request carries and raises the version.
  util::Status Update(int64_t organizationID, int64_t id,
                      const model::UpdateMaterialRequest& request);

  util::Result<database::Tx> BeginTx() { return db_.BeginTx(); }
  // ErrMaterialHasStock while any balance of the material is not zero,
  // else marks it obsolete and raises the version; ErrMaterialMissing when
  // the organization has no such material.
  util::Status ObsoleteTx(database::Tx& tx, int64_t organizationID, int64_t id);
  // Marks it active and raises the version; ErrMaterialMissing as above.
  util::Status RestoreTx(database::Tx& tx, int64_t organizationID, int64_t id);

 private:
  util::Status changeStatusTx(database::Tx& tx, std::string_view sql,
                              int64_t organizationID, int64_t id);
  util::Status getByID(database::Executor& executor, int64_t organizationID,
                       int64_t id, model::Material& into);
  util::Status insertMaterial(database::Executor& executor,
                              model::Material& material);
  util::Result<std::optional<model::CodeRule>> lockCodeRule(
      database::Tx& tx, int64_t organizationID, int64_t categoryID);
  util::Result<bool> isMaterialCodeTaken(database::Tx& tx,
                                         int64_t organizationID,
                                         const std::string& code);
  util::Result<int64_t> firstFreeSequence(database::Tx& tx,
                                          const model::CodeRule& rule);

  database::Pool& db_;
};

}  // namespace repository
