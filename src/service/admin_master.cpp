/*
 * Validates and normalises categories, units and code rules before passing them to the repository.
 * The writing methods follow one order: the organization is checked first, then the id on updates,
 * then the fields are normalised and checked, and last come the lookups of related categories, so
 * that cheap refusals cost no query. Normalising changes the caller's object in place, and it may
 * already be trimmed when a later check refuses it. Repository errors are passed on unchanged.
 */
#include "service/admin_master.h"

#include "service/errors.h"

namespace service {
namespace {

constexpr int kMaxPrecisionScale = 6;
constexpr int kMinSequenceLength = 1;
constexpr int kMaxSequenceLength = 12;

}  // namespace

// Runs before the emptiness checks of its callers, so a name of blanks only counts as empty there.
void normalizeCategory(model::MaterialCategory& category) {
  TrimSpace(category.Code);
  TrimSpace(category.Name);
  TrimSpace(category.Description);
  DefaultStatus(category.Status);
}

util::Status normalizeUnit(model::Unit& unit) {
  TrimSpace(unit.Code);
  TrimSpace(unit.Name);
  DefaultStatus(unit.Status);
  // Both ends are allowed: 0 and 6 pass, -1 and 7 are refused.
  if (unit.PrecisionScale < 0 || unit.PrecisionScale > kMaxPrecisionScale) {
    return Fail(errInvalidPrecisionScale);
  }
  return {};
}

// Shared by creating and updating a rule. It tests only the rule's own fields; whether the
// category exists is looked up afterwards by `validateCodeRuleCategory`.
util::Status prepareCodeRule(model::CodeRule& rule) {
  TrimSpace(rule.Prefix);
  // The prefix is tested after trimming, so blanks alone are refused.
  if (rule.CategoryID <= 0 || rule.Prefix.empty()) {
    return Fail(errInvalidCodeRule);
  }
  if (rule.SequenceLength < kMinSequenceLength ||
      rule.SequenceLength > kMaxSequenceLength) {
    return Fail(errInvalidSequenceLength);
  }
  // A missing or negative start is corrected rather than refused, unlike the length above: 0 and
  // -5 both become 1, while 42 stays.
  if (rule.NextSequence <= 0) rule.NextSequence = 1;
  DefaultStatus(rule.Status);
  return {};
}

util::Result<std::vector<model::MaterialCategory>>
MasterDataService::ListCategories(int64_t organizationID) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  return repository_.ListCategories(organizationID);
}

util::Status MasterDataService::CreateCategory(
    model::MaterialCategory& category) {
  if (auto valid = RequireOrganization(category.OrganizationID); !valid) {
    return valid;
  }
  normalizeCategory(category);
  if (category.Code.empty() || category.Name.empty()) {
    return Fail(errInvalidMasterData);
  }
  // Category id 0 stands for "not stored yet". Parent ids must be positive, so the test against
  // being one's own parent cannot match on creation.
  if (auto parent =
          validateCategoryParent(category.OrganizationID, 0, category.ParentID);
      !parent) {
    return parent;
  }
  return repository_.CreateCategory(category);
}

util::Status MasterDataService::UpdateCategory(
    model::MaterialCategory& category) {
  if (auto valid = RequireOrganization(category.OrganizationID); !valid) {
    return valid;
  }
  if (category.ID == 0) return Fail(errUpdateRequiresID);
  normalizeCategory(category);
  // Only the name is required here, as the code is fixed at creation and an update need not send
  // it.
  if (category.Name.empty()) return Fail(errInvalidMasterData);
  if (auto parent = validateCategoryParent(category.OrganizationID, category.ID,
                                           category.ParentID);
      !parent) {
    return parent;
  }
  return repository_.UpdateCategory(category);
}

util::Status MasterDataService::validateCategoryParent(
    int64_t organizationID, int64_t categoryID,
    std::optional<int64_t> parentID) {
  if (!parentID) return {};
  // Refused before the query: ids that cannot exist, and a category naming itself. For category 5,
  // parents 0 and 5 both fail here.
  if (*parentID <= 0 || *parentID == categoryID) {
    return Fail(errInvalidCategoryParent);
  }
  auto parent = repository_.FindCategory(organizationID, *parentID);
  if (!parent) return util::Unexpected(parent.error());
  // Two cases are refused alike: no such category in this organization, or one that has a parent
  // itself. If 8 lies under 3, then 3 can be chosen as a parent but 8 cannot.
  if (!*parent || (*parent)->ParentID) return Fail(errInvalidCategoryParent);
  return {};
}

util::Result<std::vector<model::Unit>> MasterDataService::ListUnits(
    int64_t organizationID) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  return repository_.ListUnits(organizationID);
}

util::Status MasterDataService::CreateUnit(model::Unit& unit) {
  if (auto valid = RequireOrganization(unit.OrganizationID); !valid) {
    return valid;
  }
  if (auto normalized = normalizeUnit(unit); !normalized) return normalized;
  if (unit.Code.empty() || unit.Name.empty()) {
    return Fail(errInvalidMasterData);
  }
  return repository_.CreateUnit(unit);
}

util::Status MasterDataService::UpdateUnit(model::Unit& unit) {
  if (auto valid = RequireOrganization(unit.OrganizationID); !valid) {
    return valid;
  }
  if (unit.ID == 0) return Fail(errUpdateRequiresID);
  // The precision check inside comes before the name check, so a unit failing both reports the
  // precision.
  if (auto normalized = normalizeUnit(unit); !normalized) return normalized;
  if (unit.Name.empty()) return Fail(errInvalidMasterData);
  return repository_.UpdateUnit(unit);
}

util::Result<std::vector<model::CodeRule>> MasterDataService::ListCodeRules(
    int64_t organizationID) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  return repository_.ListCodeRules(organizationID);
}

util::Status MasterDataService::CreateCodeRule(model::CodeRule& rule) {
  if (auto valid = RequireOrganization(rule.OrganizationID); !valid) {
    return valid;
  }
  // Must come before the category lookup, as it guarantees that the category id is positive.
  if (auto prepared = prepareCodeRule(rule); !prepared) return prepared;
  if (auto category =
          validateCodeRuleCategory(rule.OrganizationID, rule.CategoryID);
      !category) {
    return category;
  }
  return repository_.CreateCodeRule(rule);
}

util::Status MasterDataService::UpdateCodeRule(model::CodeRule& rule) {
  if (auto valid = RequireOrganization(rule.OrganizationID); !valid) {
    return valid;
  }
  if (rule.ID == 0) return Fail(errUpdateRequiresID);
  if (auto prepared = prepareCodeRule(rule); !prepared) return prepared;
  if (auto category =
          validateCodeRuleCategory(rule.OrganizationID, rule.CategoryID);
      !category) {
    return category;
  }
  return repository_.UpdateCodeRule(rule);
}

util::Status MasterDataService::validateCodeRuleCategory(int64_t organizationID,
                                                         int64_t categoryID) {
  // Looking up within the organization makes another organization's category count as missing.
  // Unlike a parent category, the one found may be at any level.
  auto category = repository_.FindCategory(organizationID, categoryID);
  if (!category) return util::Unexpected(category.error());
  if (!*category) return Fail(errInvalidCodeRuleCategory);
  return {};
}

util::Result<model::NextMaterialCode> MasterDataService::NextMaterialCode(
    int64_t organizationID, int64_t categoryID) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  auto rule = repository_.FindActiveCodeRule(organizationID, categoryID);
  if (!rule) return util::Unexpected(rule.error());
  // Having no active rule is a normal answer, not an error: the default result is returned.
  if (!*rule) return model::NextMaterialCode{};
  // The rule's counter is only read. Two calls in a row give the same code until something else
  // moves the counter on.
  return model::NextMaterialCode{
      .Available = true, .Code = (*rule)->FormatCode((*rule)->NextSequence)};
}

}  // namespace service
