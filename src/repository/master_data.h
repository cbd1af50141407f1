#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "model/master_data.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrDuplicateCodeRule{"该分类已有编码规则"};

// ErrDuplicateCodeRule for a duplicate-key error, `err` otherwise.
util::Error translateDuplicateCodeRule(const util::Error& err);

enum class CodeRuleRead { kPlain, kLockForUpdate };

// The category's rule when it is active; nullopt, without error, otherwise.
// kLockForUpdate keeps the row locked until the transaction `executor` runs
// ends.
util::Result<std::optional<model::CodeRule>> readActiveCodeRule(
    database::Executor& executor, int64_t organizationID, int64_t categoryID,
    CodeRuleRead read);

// Categories, units and code rules of one organization. Every statement
// filters on the organization, so ids of another organization are simply
// not found. Updates report database::ErrRecordNotFound when no row of the
// organization has the id; rewriting the stored values still counts.
class MasterDataRepository {
 public:
  explicit MasterDataRepository(database::Pool& db) : db_(db) {}

  // Ordered by code; [] when none.
  util::Result<std::vector<model::MaterialCategory>> ListCategories(
      int64_t organizationID);
  // nullopt, without error, when the organization has no such category.
  util::Result<std::optional<model::MaterialCategory>> FindCategory(
      int64_t organizationID, int64_t categoryID);
  // Stores the new id in `category`.
  util::Status CreateCategory(model::MaterialCategory& category);
  // Writes name, description, parent and status; never the code.
  util::Status UpdateCategory(const model::MaterialCategory& category);

  util::Result<std::vector<model::Unit>> ListUnits(int64_t organizationID);
  util::Status CreateUnit(model::Unit& unit);
  // Writes name, precision and status; never the code.
  util::Status UpdateUnit(const model::Unit& unit);

  // With the category's code and name, ordered by category code; rules
  // whose category row is missing are left out.
  util::Result<std::vector<model::CodeRule>> ListCodeRules(
      int64_t organizationID);
  // ErrDuplicateCodeRule when the category already has a rule.
  util::Status CreateCodeRule(model::CodeRule& rule);
  util::Status UpdateCodeRule(const model::CodeRule& rule);
  // The category's rule when it is active; nullopt, without error,
  // otherwise.
  util::Result<std::optional<model::CodeRule>> FindActiveCodeRule(
      int64_t organizationID, int64_t categoryID);

 private:
  database::Pool& db_;
};

}  // namespace repository
