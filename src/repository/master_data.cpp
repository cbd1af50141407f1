/*
 * Reads and writes an organization's material categories, units and code rules, one SQL statement
 * per call, each tied to the organization by its WHERE clause or its inserted values. Lists are
 * scanned whole into vectors ordered by code, single lookups give an empty optional when nothing
 * matches, and inserts write the new id back into the caller's object. readActiveCodeRule takes
 * its executor as an argument, so it can run inside a caller's transaction; the repository's
 * methods go through db_.
 */
#include "repository/master_data.h"

#include <string>
#include <utility>

#include "database/errors.h"

namespace repository {
namespace {

// The column order has to match the Scan call in ScanCategory. The trailing space lets a WHERE
// clause be appended directly.
constexpr char kCategoryColumns[] =
    "SELECT id, organization_id, code, name, description, parent_id, status "
    "FROM material_categories ";

util::Result<model::MaterialCategory> ScanCategory(const database::Row& row) {
  model::MaterialCategory category;
  if (auto scanned = row.Scan(
          category.ID, category.OrganizationID, category.Code, category.Name,
          category.Description, category.ParentID, category.Status);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  return category;
}

}  // namespace

// Creating and updating a rule both pass their errors through here, so a caller can test for
// ErrDuplicateCodeRule whichever statement hit the duplicate.
util::Error translateDuplicateCodeRule(const util::Error& err) {
  return database::translateDuplicate(err, ErrDuplicateCodeRule);
}

util::Result<std::vector<model::MaterialCategory>>
MasterDataRepository::ListCategories(int64_t organizationID) {
  static const std::string sql =
      std::string(kCategoryColumns) + "WHERE organization_id = ? ORDER BY code";
  auto rows = db_.Query(sql, organizationID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::MaterialCategory>(*rows, ScanCategory);
}

util::Result<std::optional<model::MaterialCategory>>
MasterDataRepository::FindCategory(int64_t organizationID, int64_t categoryID) {
  static const std::string sql =
      std::string(kCategoryColumns) + "WHERE id = ? AND organization_id = ?";
  auto row = db_.QueryRow(sql, categoryID, organizationID);
  if (!row) {
    // Absence is a successful result here: callers must check both the Result and the optional
    // inside it.
    if (row.error().Is(database::ErrNoRows)) return std::nullopt;
    return util::Unexpected(row.error());
  }
  auto category = ScanCategory(*row);
  if (!category) return util::Unexpected(category.error());
  // Moves the strings out of the local result instead of copying them.
  return std::move(*category);
}

// category.ID is ignored on input and set only once the insert has succeeded. Errors come back
// without the translation that code rules get.
util::Status MasterDataRepository::CreateCategory(
    model::MaterialCategory& category) {
  auto result = db_.Exec(
      "INSERT INTO material_categories (organization_id, code, name, "
      "description, parent_id, status) VALUES (?, ?, ?, ?, ?, ?)",
      category.OrganizationID, category.Code, category.Name,
      category.Description, category.ParentID, category.Status);
  if (!result) return util::Unexpected(result.error());
  category.ID = result->last_insert_id;
  return {};
}

// The code is not in the SET list, so a changed category.Code has no effect. Matching on the
// organization as well as the id keeps another organization's category out of reach.
util::Status MasterDataRepository::UpdateCategory(
    const model::MaterialCategory& category) {
  return database::execExpectingRow(
      db_,
      "UPDATE material_categories SET name = ?, description = ?, "
      "parent_id = ?, status = ? WHERE id = ? AND organization_id = ?",
      category.Name, category.Description, category.ParentID, category.Status,
      category.ID, category.OrganizationID);
}

util::Result<std::vector<model::Unit>> MasterDataRepository::ListUnits(
    int64_t organizationID) {
  auto rows = db_.Query(
      "SELECT id, organization_id, code, name, precision_scale, status FROM "
      "units WHERE organization_id = ? ORDER BY code",
      organizationID);
  if (!rows) return util::Unexpected(rows.error());
  // Scan fills by position, so its arguments must follow the order of the SELECT list.
  return database::ScanAll<model::Unit>(
      *rows, [](const database::Row& row, model::Unit& unit) {
        return row.Scan(unit.ID, unit.OrganizationID, unit.Code, unit.Name,
                        unit.PrecisionScale, unit.Status);
      });
}

util::Status MasterDataRepository::CreateUnit(model::Unit& unit) {
  auto result = db_.Exec(
      "INSERT INTO units (organization_id, code, name, precision_scale, "
      "status) VALUES (?, ?, ?, ?, ?)",
      unit.OrganizationID, unit.Code, unit.Name, unit.PrecisionScale,
      unit.Status);
  if (!result) return util::Unexpected(result.error());
  unit.ID = result->last_insert_id;
  return {};
}

// As with categories, the code stays as created.
util::Status MasterDataRepository::UpdateUnit(const model::Unit& unit) {
  return database::execExpectingRow(
      db_,
      "UPDATE units SET name = ?, precision_scale = ?, status = ? WHERE id = "
      "? AND organization_id = ?",
      unit.Name, unit.PrecisionScale, unit.Status, unit.ID,
      unit.OrganizationID);
}

// The category's code and name come from the join, which also leaves out a rule whose category row
// does not exist. Rules are sorted by that category code, as they have none of their own here.
util::Result<std::vector<model::CodeRule>> MasterDataRepository::ListCodeRules(
    int64_t organizationID) {
  auto rows = db_.Query(
      "SELECT cr.id, cr.organization_id, cr.category_id, c.code, c.name, "
      "cr.prefix, cr.sequence_length, cr.next_sequence, cr.status FROM "
      "code_rules cr JOIN material_categories c ON c.id = cr.category_id "
      "WHERE cr.organization_id = ? ORDER BY c.code",
      organizationID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::CodeRule>(
      *rows, [](const database::Row& row, model::CodeRule& rule) {
        return row.Scan(rule.ID, rule.OrganizationID, rule.CategoryID,
                        rule.CategoryCode, rule.CategoryName, rule.Prefix,
                        rule.SequenceLength, rule.NextSequence, rule.Status);
      });
}

util::Status MasterDataRepository::CreateCodeRule(model::CodeRule& rule) {
  auto result = db_.Exec(
      "INSERT INTO code_rules (organization_id, category_id, prefix, "
      "sequence_length, next_sequence, status) VALUES (?, ?, ?, ?, ?, ?)",
      rule.OrganizationID, rule.CategoryID, rule.Prefix, rule.SequenceLength,
      rule.NextSequence, rule.Status);
  if (!result) {
    return util::Unexpected(translateDuplicateCodeRule(result.error()));
  }
  rule.ID = result->last_insert_id;
  return {};
}

util::Status MasterDataRepository::UpdateCodeRule(const model::CodeRule& rule) {
  auto updated = database::execExpectingRow(
      db_,
      "UPDATE code_rules SET category_id = ?, prefix = ?, sequence_length = "
      "?, next_sequence = ?, status = ? WHERE id = ? AND organization_id = ?",
      rule.CategoryID, rule.Prefix, rule.SequenceLength, rule.NextSequence,
      rule.Status, rule.ID, rule.OrganizationID);
  if (!updated) {
    // An update can hit a duplicate just as an insert can, hence the same translation.
    return util::Unexpected(translateDuplicateCodeRule(updated.error()));
  }
  return {};
}

// CategoryCode and CategoryName keep their defaults, as this query does not join the category.
// With kLockForUpdate the row stays locked until the transaction ends, so `executor` must then be
// a transaction: outside one, the lock is gone once the statement has finished.
util::Result<std::optional<model::CodeRule>> readActiveCodeRule(
    database::Executor& executor, int64_t organizationID, int64_t categoryID,
    CodeRuleRead read) {
  static const std::string plain =
      "SELECT id, organization_id, category_id, prefix, sequence_length, "
      "next_sequence, status FROM code_rules WHERE organization_id = ? AND "
      "category_id = ? AND status = 'active'";
  // Derived from the plain text, so that both reads select the same columns and one Scan serves
  // them.
  static const std::string locking = plain + " FOR UPDATE";
  auto row =
      executor.QueryRow(read == CodeRuleRead::kLockForUpdate ? locking : plain,
                        organizationID, categoryID);
  if (!row) {
    // A category without a rule and one whose rule is not active look the same to the caller.
    if (row.error().Is(database::ErrNoRows)) return std::nullopt;
    return util::Unexpected(row.error());
  }
  model::CodeRule rule;
  if (auto scanned =
          row->Scan(rule.ID, rule.OrganizationID, rule.CategoryID, rule.Prefix,
                    rule.SequenceLength, rule.NextSequence, rule.Status);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  return rule;
}

// Takes no lock, so NextSequence may have moved on by the time the caller looks at it: the result
// shows the rule but reserves no number.
util::Result<std::optional<model::CodeRule>>
MasterDataRepository::FindActiveCodeRule(int64_t organizationID,
                                         int64_t categoryID) {
  return readActiveCodeRule(db_, organizationID, categoryID,
                            CodeRuleRead::kPlain);
}

}  // namespace repository
