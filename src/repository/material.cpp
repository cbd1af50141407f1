/*
 * Looks up, pages, creates, updates and retires the materials of an organization through
 * parameterized SQL. Lookups that stand alone run on the pool, while creating and updating open a
 * transaction of their own and commit as their last step. Obsoleting and restoring instead run in
 * a transaction handed in by the caller, who has to commit it. Values are bound by position, so
 * each parameter list must follow the order of the placeholders in its SQL. A failed step returns
 * its error at once, which skips the steps after it, the commit included.
 */
#include "repository/material.h"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>
#include <utility>

#include "database/errors.h"
#include "database/placeholders.h"
#include "repository/category_stock_tally.h"
#include "repository/master_data.h"
#include "repository/material_row.h"
#include "repository/page_query.h"

namespace repository {
namespace {

// Runs a query whose one row holds one truth value, as SELECT EXISTS does. `second` is a Param
// because callers bind either an id or a code there. The two arguments are bound in the order
// given, so a caller passes them as its SQL names them, whichever of organization and id comes
// first.
util::Result<bool> QueryBool(database::Executor& executor, std::string_view sql,
                             int64_t first, const database::Param& second) {
  auto row = executor.QueryRow(sql, first, second);
  if (!row) return util::Unexpected(row.error());
  bool value = false;
  if (auto scanned = row->Scan(value); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return value;
}

// The candidate numbers of the rule path: the counter and the numbers after
// it, stopping short of the largest number so the counter can move past the
// one used.
std::vector<int64_t> CandidateSequences(int64_t next) {
  // The upper bound keeps `used + 1` in CreateWithCodeRule from overflowing. A counter one below
  // the largest int64_t yields a single candidate, and a counter at the largest yields none, which
  // firstFreeSequence reports as an exhausted rule.
  std::vector<int64_t> numbers;
  numbers.reserve(kCodeProbeLimit);
  for (int64_t n = next; numbers.size() < size_t(kCodeProbeLimit) &&
                         n < std::numeric_limits<int64_t>::max();
       ++n) {
    numbers.push_back(n);
  }
  return numbers;
}

// The change must hit the organization's material: rows matched count, so
// zero means there is none.
util::Status ExecOnMaterial(database::Tx& tx, std::string_view sql,
                            int64_t organizationID, int64_t id) {
  // `sql` needs exactly two placeholders, the organization first and the material's id second.
  auto result = tx.Exec(sql, organizationID, id);
  if (!result) return util::Unexpected(result.error());
  if (result->affected_rows == 0) {
    return util::Unexpected(util::Error(ErrMaterialMissing));
  }
  return {};
}

}  // namespace

std::string ExhaustedCodeRuleText(std::string_view prefix) {
  return fmt::format("编码规则 {} 的可用流水号已用尽", prefix);
}

util::Result<bool> MaterialRepo::Exists(int64_t organizationID, int64_t id) {
  return QueryBool(db_,
                   "SELECT EXISTS(SELECT 1 FROM materials WHERE "
                   "organization_id = ? AND id = ?)",
                   organizationID, id);
}

// Only a category with a parent passes, so a major category is refused even when it is active.
util::Result<bool> MaterialRepo::IsActiveSubcategory(int64_t categoryID,
                                                     int64_t organizationID) {
  return QueryBool(db_,
                   "SELECT EXISTS(SELECT 1 FROM material_categories WHERE id "
                   "= ? AND organization_id = ? AND parent_id IS NOT NULL AND "
                   "status = 'active')",
                   categoryID, organizationID);
}

util::Result<bool> MaterialRepo::IsActiveUnit(int64_t unitID,
                                              int64_t organizationID) {
  return QueryBool(db_,
                   "SELECT EXISTS(SELECT 1 FROM units WHERE id = ? AND "
                   "organization_id = ? AND status = 'active')",
                   unitID, organizationID);
}

util::Status MaterialRepo::GetByID(int64_t organizationID, int64_t id,
                                   model::Material& into) {
  return getByID(db_, organizationID, id, into);
}

// Takes any Executor, so the same read serves the pool in GetByID and the open transaction in
// CreateWithCodeRule, where it must see a row that is not committed yet.
util::Status MaterialRepo::getByID(database::Executor& executor,
                                   int64_t organizationID, int64_t id,
                                   model::Material& into) {
  static const std::string sql =
      std::string(kSelectMaterial) +
      " FROM materials WHERE organization_id = ? AND id = ?";
  auto row = executor.QueryRow(sql, organizationID, id);
  if (!row) return util::Unexpected(row.error());
  // Scanning goes into a local first, so `into` keeps its old contents when the row is absent or
  // cannot be read.
  model::Material material;
  if (auto scanned = ScanMaterial(*row, material); !scanned) return scanned;
  into = std::move(material);
  return {};
}

util::Result<MaterialPage> MaterialRepo::List(int64_t organizationID,
                                              const MaterialFilter& filter,
                                              int64_t limit, int64_t offset,
                                              const ListOrder& order) {
  // The text grows together with `params`: every condition added below appends its values right
  // away, in placeholder order. A new filter must do the same, or the later values would bind to
  // the wrong conditions.
  std::string where = "FROM materials WHERE organization_id = ?";
  std::vector<database::Param> params{organizationID};
  // Any status but "all" is compared as it stands, without a check against the known ones.
  if (filter.status != "all") {
    where += " AND status = ?";
    params.emplace_back(filter.status);
  }
  if (!filter.search.empty()) {
    where += " AND (material_code LIKE ? OR name LIKE ?)";
    // The pattern is bound twice, once for the code and once for the name. A search for "bolt"
    // becomes "%bolt%" and so matches anywhere in either.
    std::string pattern = fmt::format("%{}%", filter.search);
    params.emplace_back(pattern);
    params.emplace_back(std::move(pattern));
  }
  if (!filter.code.empty()) {
    where += " AND material_code = ?";
    params.emplace_back(filter.code);
  }
  if (filter.category_id) {
    // Two levels: a major category's materials are those of its
    // subcategories (and any filed under it directly).
    where +=
        " AND category_id IN (SELECT id FROM material_categories WHERE "
        "organization_id = ? AND (id = ? OR parent_id = ?))";
    // Three values for three placeholders: the organization, then the category once as the id
    // itself and once as the parent.
    params.emplace_back(organizationID);
    params.emplace_back(*filter.category_id);
    params.emplace_back(*filter.category_id);
  }
  if (!filter.ids.empty()) {
    where += fmt::format(" AND id IN ({})",
                         database::Placeholders(filter.ids.size()));
    // One value per placeholder made above. An empty list never gets here, since it means no
    // restriction and "IN ()" is not valid SQL.
    for (int64_t id : filter.ids) params.emplace_back(id);
  }

  auto rows = QueryPage(db_, kSelectMaterial, where,
                        OrderByClause(order, "id", "ORDER BY id DESC"),
                        std::move(params), limit, offset);
  if (!rows) return util::Unexpected(rows.error());
  MaterialPage page;
  page.Total = rows->Total;
  // The rows are scanned in place by index, so the page keeps the order of the query. A single
  // unreadable row fails the whole page.
  page.Items.resize(rows->Rows.size());
  for (size_t i = 0; i < rows->Rows.size(); ++i) {
    if (auto scanned = ScanMaterial(rows->Rows[i], page.Items[i]); !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  return page;
}

// The arguments stand in the order of the column list, so a new column has to be added at the same
// position in both, with one more placeholder. The caller sets the code beforehand; the new id is
// stored in `material` and is what the read-back looks for.
util::Status MaterialRepo::insertMaterial(database::Executor& executor,
                                          model::Material& material) {
  auto result = executor.Exec(
      "INSERT INTO materials (organization_id, material_code, name, "
      "material_image, spec, manufacturer_model, category_id, base_unit_id, "
      "unit, status, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      material.OrganizationID, material.MaterialCode, material.Name,
      material.MaterialImage, material.Spec, material.ManufacturerModel,
      material.CategoryID, material.BaseUnitID, material.Unit, material.Status,
      material.Version);
  if (!result) {
    return util::Unexpected(
        database::translateDuplicate(result.error(), ErrDuplicateMaterialCode));
  }
  material.ID = result->last_insert_id;
  return {};
}

// The lock lasts until `tx` ends, so two creations under the same rule take turns and cannot both
// pick a number from the same counter value.
util::Result<std::optional<model::CodeRule>> MaterialRepo::lockCodeRule(
    database::Tx& tx, int64_t organizationID, int64_t categoryID) {
  return readActiveCodeRule(tx, organizationID, categoryID,
                            CodeRuleRead::kLockForUpdate);
}

// Leaves the comparison to the database, so a code that differs only in ways the column's
// collation ignores counts as taken. It costs one query per code, which is why firstFreeSequence
// calls it only while unmatched codes remain.
util::Result<bool> MaterialRepo::isMaterialCodeTaken(database::Tx& tx,
                                                     int64_t organizationID,
                                                     const std::string& code) {
  return QueryBool(tx,
                   "SELECT EXISTS(SELECT 1 FROM materials WHERE "
                   "organization_id = ? AND material_code = ?)",
                   organizationID, code);
}

// One query finds which candidate codes are taken. A stored code that equals
// a candidate only under the column's collation (another letter case, say)
// cannot be matched here, so while such codes are unaccounted for, each
// candidate is confirmed with the database's own comparison before use.
// Either way the first free code in counter order is the one chosen.
util::Result<int64_t> MaterialRepo::firstFreeSequence(
    database::Tx& tx, const model::CodeRule& rule) {
  // `codes[i]` is the formatted form of `numbers[i]`, and the final loop relies on that pairing.
  // `candidates` holds views into `codes`, so that vector must not change while the set is in use.
  std::vector<int64_t> numbers = CandidateSequences(rule.NextSequence);
  std::vector<std::string> codes;
  codes.reserve(numbers.size());
  std::vector<database::Param> params{rule.OrganizationID};
  params.reserve(numbers.size() + 1);
  for (int64_t n : numbers) {
    codes.push_back(rule.FormatCode(n));
    params.emplace_back(codes.back());
  }

  std::unordered_set<std::string> taken;
  size_t unmatched = 0;
  // Without candidates the query is skipped, because an empty IN list is not valid SQL; the loop
  // below then finds nothing and the exhausted error follows.
  if (!numbers.empty()) {
    auto rows = tx.Query(
        "SELECT material_code FROM materials WHERE organization_id = ? AND "
        "material_code IN (" +
            database::Placeholders(numbers.size()) + ")",
        params);
    if (!rows) return util::Unexpected(rows.error());
    std::unordered_set<std::string_view> candidates(codes.begin(), codes.end());
    for (const database::Row& row : *rows) {
      std::string code;
      if (auto scanned = row.Scan(code); !scanned) {
        return util::Unexpected(scanned.error());
      }
      if (candidates.contains(code)) {
        taken.insert(std::move(code));
      } else {
        // The database considered this code equal to some candidate, but its bytes differ from all
        // of them. Only the count is kept, as it is not known here which candidate it blocks.
        ++unmatched;
      }
    }
  }

  // Say the counter is 5, code 5 is stored exactly and code 6 in another letter case. Then
  // `unmatched` is 1: 5 is skipped through `taken`, 6 is queried, found and brings `unmatched` to
  // 0, and 7 is returned without a further query.
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (taken.contains(codes[i])) continue;
    if (unmatched > 0) {
      auto exists = isMaterialCodeTaken(tx, rule.OrganizationID, codes[i]);
      if (!exists) return util::Unexpected(exists.error());
      if (*exists) {
        // This candidate accounts for one of the unmatched codes. Once all are accounted for, the
        // remaining candidates need no query.
        --unmatched;
        continue;
      }
    }
    return numbers[i];
  }
  return util::Unexpected(util::Error(ExhaustedCodeRuleText(rule.Prefix)));
}

util::Status MaterialRepo::CreateWithCodeRule(model::Material& material,
                                              std::string_view submittedCode) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());

  // The rule is locked before its counter is read for the comparison and stays locked up to the
  // commit. A material without a category is looked up under category 0; when no active rule comes
  // back, the submitted code is used as typed.
  auto rule = lockCodeRule(*tx, material.OrganizationID,
                           material.CategoryID.value_or(0));
  if (!rule) return util::Unexpected(rule.error());
  bool rule_path =
      *rule && submittedCode == (*rule)->FormatCode((*rule)->NextSequence);

  int64_t used = 0;
  if (rule_path) {
    auto number = firstFreeSequence(*tx, **rule);
    if (!number) return util::Unexpected(number.error());
    used = *number;
    // The stored code may differ from the submitted preview. With the counter at 7 and codes 7 and
    // 8 taken, the material gets code 9 and the counter becomes 10. `material` is changed from
    // here on, even if a later step fails.
    material.MaterialCode = (*rule)->FormatCode(used);
  } else {
    material.MaterialCode = std::string(submittedCode);
  }

  if (auto inserted = insertMaterial(*tx, material); !inserted) {
    return inserted;
  }
  // A code used as typed leaves the counter alone. Filtering on the rule's id is enough, since the
  // locked row was already read for this organization and category.
  if (rule_path) {
    auto advanced =
        tx->Exec("UPDATE code_rules SET next_sequence = ? WHERE id = ?",
                 used + 1, (*rule)->ID);
    if (!advanced) return util::Unexpected(advanced.error());
  }
  // Read back before the commit, so that a failure here leaves nothing
  // behind and never reports an existing material as not created.
  if (auto stored =
          getByID(*tx, material.OrganizationID, material.ID, material);
      !stored) {
    return stored;
  }
  return tx->Commit();
}

util::Status MaterialRepo::Update(int64_t organizationID, int64_t id,
                                  const model::UpdateMaterialRequest& request) {
  // `assignments` and `params` grow in step through `set`. A request with only a name and a unit
  // yields "name = ?, unit = ?, version = version + 1" and the values name, unit, organization,
  // id.
  std::vector<std::string_view> assignments;
  std::vector<database::Param> params;
  auto set = [&](std::string_view assignment, database::Param value) {
    assignments.push_back(assignment);
    params.push_back(std::move(value));
  };
  // An empty string counts as not given, as does an optional holding one, so this method cannot
  // clear a text field.
  if (!request.Name.empty()) set("name = ?", request.Name);
  if (request.MaterialImage && !request.MaterialImage->empty()) {
    set("material_image = ?", *request.MaterialImage);
  }
  if (!request.Spec.empty()) set("spec = ?", request.Spec);
  if (request.ManufacturerModel && !request.ManufacturerModel->empty()) {
    set("manufacturer_model = ?", *request.ManufacturerModel);
  }
  if (request.CategoryID) set("category_id = ?", *request.CategoryID);
  if (!request.Unit.empty()) set("unit = ?", request.Unit);
  if (request.BaseUnitID) set("base_unit_id = ?", *request.BaseUnitID);
  if (!request.Status.empty()) set("status = ?", request.Status);
  // Takes no parameter and is always added, so the SET list is never empty, even for a request
  // without fields.
  assignments.push_back("version = version + 1");
  params.emplace_back(organizationID);
  params.emplace_back(id);

  // A new category or status moves the material's on hand between tallies.
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // Lock has to come before the UPDATE and Finish after it, around the change of category or
  // status. All three share one transaction, so an error in any of them leaves the material
  // unchanged as well.
  auto move = MaterialStockMove::Lock(*tx, organizationID, id);
  if (!move) return util::Unexpected(move.error());
  auto result = tx->Exec(
      fmt::format(
          "UPDATE materials SET {} WHERE organization_id = ? AND id = ?",
          fmt::join(assignments, ", ")),
      params);
  if (!result) return util::Unexpected(result.error());
  if (auto moved = move->Finish(*tx); !moved) return moved;
  return tx->Commit();
}

util::Status MaterialRepo::ObsoleteTx(database::Tx& tx, int64_t organizationID,
                                      int64_t id) {
  // Each of the four quantities blocks on its own, and a negative one blocks too, as the test is
  // for any value but zero. It runs before the status is touched.
  auto count = tx.QueryRow(
      "SELECT COUNT(*) FROM inventory_balances WHERE material_id = ? AND "
      "(on_hand <> 0 OR reserved <> 0 OR locked <> 0 OR in_transit <> 0)",
      id);
  if (!count) return util::Unexpected(count.error());
  int64_t stocked = 0;
  if (auto scanned = count->Scan(stocked); !scanned) return scanned;
  if (stocked > 0) return util::Unexpected(util::Error(ErrMaterialHasStock));

  return changeStatusTx(tx,
                        "UPDATE materials SET status = 'obsolete', version = "
                        "version + 1 WHERE organization_id = ? AND id = ?",
                        organizationID, id);
}

// Needs no stock check. A material that is already active is accepted as well and has its version
// raised again.
util::Status MaterialRepo::RestoreTx(database::Tx& tx, int64_t organizationID,
                                     int64_t id) {
  return changeStatusTx(tx,
                        "UPDATE materials SET status = 'active', version = "
                        "version + 1 WHERE organization_id = ? AND id = ?",
                        organizationID, id);
}

// Wraps either status change in the same order as Update: lock, change, finish. It never commits,
// so after an error the caller must not commit `tx`, which may already hold the status change.
util::Status MaterialRepo::changeStatusTx(database::Tx& tx,
                                          std::string_view sql,
                                          int64_t organizationID, int64_t id) {
  // An obsolete material's on hand leaves the tallies; a restored one's
  // returns.
  auto move = MaterialStockMove::Lock(tx, organizationID, id);
  if (!move) return util::Unexpected(move.error());
  if (auto changed = ExecOnMaterial(tx, sql, organizationID, id); !changed) {
    return changed;
  }
  return move->Finish(tx);
}

}  // namespace repository
