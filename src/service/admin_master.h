#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/pool.h"
#include "model/master_data.h"
#include "repository/master_data.h"
#include "service/normalize.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind errInvalidCategoryParent{
    "请选择有效的上级分类"};
inline constexpr util::ErrorKind errInvalidPrecisionScale{
    "precision_scale must be between 0 and 6"};
inline constexpr util::ErrorKind errInvalidCodeRule{
    "category_id and prefix are required"};
inline constexpr util::ErrorKind errInvalidSequenceLength{
    "sequence_length must be between 1 and 12"};
inline constexpr util::ErrorKind errInvalidCodeRuleCategory{"请选择有效的分类"};

// Trims code, name and description; an empty status becomes active.
void normalizeCategory(model::MaterialCategory& category);
// Trims code and name; an empty status becomes active; the precision must
// lie in 0..6.
util::Status normalizeUnit(model::Unit& unit);
// Trims the prefix and checks the ranges; a next sequence below 1 becomes
// 1 and an empty status active.
util::Status prepareCodeRule(model::CodeRule& rule);

// Categories, units and code rules of one organization. Updates replace
// every editable field with the body's values (absent ones included); codes
// are fixed at creation. Validation failures change nothing.
class MasterDataService {
 public:
  explicit MasterDataService(database::Pool& db) : repository_(db) {}

  util::Result<std::vector<model::MaterialCategory>> ListCategories(
      int64_t organizationID);
  // Stores the new id in `category`, which is normalised in place.
  util::Status CreateCategory(model::MaterialCategory& category);
  util::Status UpdateCategory(model::MaterialCategory& category);

  util::Result<std::vector<model::Unit>> ListUnits(int64_t organizationID);
  util::Status CreateUnit(model::Unit& unit);
  util::Status UpdateUnit(model::Unit& unit);

  util::Result<std::vector<model::CodeRule>> ListCodeRules(
      int64_t organizationID);
  util::Status CreateCodeRule(model::CodeRule& rule);
  util::Status UpdateCodeRule(model::CodeRule& rule);
  // The code the category's active rule would give next; not available
  // when it has none. Reserves nothing.
  util::Result<model::NextMaterialCode> NextMaterialCode(int64_t organizationID,
                                                         int64_t categoryID);

 private:
  // The parent must be a top-level category of the organization other than
  // the category itself (`categoryID` is 0 on creation).
  util::Status validateCategoryParent(int64_t organizationID,
                                      int64_t categoryID,
                                      std::optional<int64_t> parentID);
  util::Status validateCodeRuleCategory(int64_t organizationID,
                                        int64_t categoryID);

  repository::MasterDataRepository repository_;
};

}  // namespace service
