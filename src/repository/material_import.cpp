/*
 * Reads and writes materials in bulk for an import, looking up categories, units, materials and
 * codes by lists of texts. Lookups go out in chunks of at most kImportChunkRows texts and gather
 * their rows into one vector. Inserting works in the same chunks, and each chunk is read back
 * before the next so that the caller's records end up as stored. Methods ending in Tx work in the
 * caller's transaction and never commit, so a caller that gets an error has to abandon that
 * transaction. For generated codes the caller reads the rule under lock, inserts, and advances the
 * counter, all in one transaction.
 */
#include "repository/material_import.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "database/errors.h"
#include "database/placeholders.h"
#include "database/row_insert.h"
#include "json/escape.h"
#include "repository/master_data.h"
#include "repository/material.h"
#include "repository/material_row.h"

namespace repository {
namespace {

// Has to equal both the number of columns named in InsertChunkTx and the number of values it
// appends per row.
constexpr size_t kMaterialColumns = 11;

// Ends inside an open IN list, which QueryByTexts fills and closes. Every head passed there has
// this shape, with the organization as its only earlier placeholder.
const std::string kMaterialsByCode =
    std::string(kSelectMaterial) +
    " FROM materials WHERE organization_id = ? AND material_code IN (";

// Runs `head` + "?, ..., ?)" once per chunk of `texts`, the organization
// as the first argument, and hands every row to `scan`.
template <typename Scan>
util::Status QueryByTexts(database::Executor& executor, std::string_view head,
                          int64_t organizationID,
                          const std::vector<std::string>& texts, Scan&& scan) {
  // With chunks of 3, seven texts give queries of 3, 3 and 1. An empty list runs no query and
  // succeeds. Rows come in no set order, and texts without a match bring none. A text repeated
  // within a chunk brings its row once, but repeated in another chunk it brings the row again.
  for (size_t from = 0; from < texts.size(); from += kImportChunkRows) {
    const size_t count = std::min(kImportChunkRows, texts.size() - from);
    std::vector<database::Param> params{organizationID};
    params.reserve(count + 1);
    for (size_t i = from; i < from + count; ++i) params.emplace_back(texts[i]);
    auto rows = executor.Query(
        std::string(head) + database::Placeholders(count) + ")", params);
    if (!rows) return util::Unexpected(rows.error());
    for (const database::Row& row : *rows) {
      if (auto scanned = scan(row); !scanned) return scanned;
    }
  }
  return {};
}

util::Status InsertChunkTx(database::Tx& tx,
                           std::span<const model::Material> chunk) {
  auto inserted = database::InsertRows(
      tx,
      "INSERT INTO materials (organization_id, material_code, name, "
      "material_image, spec, manufacturer_model, category_id, base_unit_id, "
      "unit, status, version) VALUES ",
      kMaterialColumns, chunk.size(), chunk.size(),
      [&](size_t i, std::vector<database::Param>& params) {
        const model::Material& m = chunk[i];
        // Same order as the column list above; a value out of place would land in the wrong
        // column.
        params.insert(
            params.end(),
            {m.OrganizationID, m.MaterialCode, m.Name, m.MaterialImage, m.Spec,
             m.ManufacturerModel, m.CategoryID, m.BaseUnitID, m.Unit, m.Status,
             m.Version});
      });
  if (!inserted) {
    return util::Unexpected(database::translateDuplicate(
        inserted.error(), ErrDuplicateMaterialCode));
  }
  return {};
}

// Every row of QueryByTexts, scanned into a record of its own.
template <typename Record, typename Scan>
util::Result<std::vector<Record>> CollectByTexts(
    database::Executor& executor, std::string_view head, int64_t organizationID,
    const std::vector<std::string>& texts, Scan&& scan) {
  // Record cannot be deduced from the arguments, so callers name it. The result is flat: nothing
  // ties a record to the text that found it except its own fields.
  std::vector<Record> found;
  auto read = QueryByTexts(executor, head, organizationID, texts,
                           [&](const database::Row& row) {
                             // The new record is filled at once, while the reference is valid; a
                             // later emplace_back may move the vector's storage. If scanning
                             // fails, the half-filled record is dropped with the whole vector.
                             return scan(row, found.emplace_back());
                           });
  if (!read) return util::Unexpected(read.error());
  return found;
}

// Ids of a multi-row insert need not be consecutive (several writers on a
// cluster interleave them), so the rows are found again by their codes,
// which are exactly the ones just written.
util::Status ReadBackChunkTx(database::Tx& tx,
                             std::span<model::Material> chunk) {
  std::vector<std::string> codes;
  codes.reserve(chunk.size());
  for (const model::Material& m : chunk) codes.push_back(m.MaterialCode);
  // Keyed by views of `codes`: the records' own codes are overwritten.
  std::unordered_map<std::string_view, model::Material*> by_code;
  // The views stay valid because `codes` is complete by now and does not change again.
  for (size_t i = 0; i < chunk.size(); ++i)
    by_code.emplace(codes[i], &chunk[i]);
  size_t found = 0;
  // `chunk` must not be empty and must belong to one organization, since the first record's
  // organization is used for all of them.
  auto read =
      QueryByTexts(tx, kMaterialsByCode, chunk.front().OrganizationID, codes,
                   [&](const database::Row& row) -> util::Status {
                     model::Material stored;
                     if (auto scanned = ScanMaterial(row, stored); !scanned)
                       return scanned;
                     auto it = by_code.find(stored.MaterialCode);
                     // Lookup here is by exact bytes, while the query matches by the column's
                     // collation, so a row that is equal only under the collation is passed over.
                     if (it == by_code.end()) return {};
                     *it->second = std::move(stored);
                     // Counts the records replaced by their stored rows. If 3 were inserted and
                     // only 2 are matched by code, the check below fails, rather than leaving one
                     // record without its id.
                     ++found;
                     return {};
                   });
  if (!read) return read;
  if (found != chunk.size()) {
    return util::Unexpected(
        util::Error("imported materials could not be read back"));
  }
  return {};
}

}  // namespace

// Gives each text the weight string of its collation, so two texts the collation treats as equal,
// such as "a1" and "A1", get equal keys and can be compared without further queries. `keys[i]`
// belongs to `texts[i]`.
util::Result<std::vector<std::string>> CodeCollationKeys(
    database::Executor& executor, const std::vector<std::string>& texts) {
  // Trailing blanks are significant to WEIGHT_STRING, not to comparisons:
  // the caller trims them.
  static const std::string sql =
      "SELECT t.position, WEIGHT_STRING(t.code) FROM JSON_TABLE(?, '$[*]' "
      "COLUMNS (position FOR ORDINALITY, code TEXT CHARACTER SET "
      "utf8mb4 COLLATE utf8mb4_unicode_ci PATH '$')) t";
  std::string list = "[";
  for (const std::string& text : texts) {
    // Past the opening bracket something has been written already, so a comma is due. Two texts
    // become ["a1","B2"] and no texts become [], which yields no rows and no keys.
    if (list.size() > 1) list += ',';
    json::AppendQuoted(list, text);
  }
  list += ']';
  auto rows = executor.Query(sql, list);
  if (!rows) return util::Unexpected(rows.error());
  std::vector<std::string> keys(texts.size());
  for (const database::Row& row : *rows) {
    int64_t position = 0;
    std::string key;
    if (auto scanned = row.Scan(position, key); !scanned) {
      return util::Unexpected(scanned.error());
    }
    // ORDINALITY counts from 1, so position 1 fills `keys[0]`. Placing keys by position makes the
    // order of the returned rows irrelevant, and the range check keeps a bad position from writing
    // outside the vector.
    if (position < 1 || static_cast<size_t>(position) > keys.size()) {
      return util::Unexpected(util::Error("collation key out of range"));
    }
    keys[static_cast<size_t>(position) - 1] = std::move(key);
  }
  return keys;
}

// Fills only the five selected fields; the others, such as the name, keep their defaults. Inactive
// categories are returned too, so the caller has to look at the status.
util::Result<std::vector<model::MaterialCategory>>
MaterialImportRepo::CategoriesByCodeTx(database::Tx& tx, int64_t organizationID,
                                       const std::vector<std::string>& codes) {
  return CollectByTexts<model::MaterialCategory>(
      tx,
      "SELECT id, organization_id, code, parent_id, status FROM "
      "material_categories WHERE organization_id = ? AND code IN (",
      organizationID, codes,
      [](const database::Row& row, model::MaterialCategory& c) {
        return row.Scan(c.ID, c.OrganizationID, c.Code, c.ParentID, c.Status);
      });
}

// Like the categories, units come back whatever their status and with only the selected fields
// set.
util::Result<std::vector<model::Unit>> MaterialImportRepo::UnitsByCodeTx(
    database::Tx& tx, int64_t organizationID,
    const std::vector<std::string>& codes) {
  return CollectByTexts<model::Unit>(
      tx,
      "SELECT id, organization_id, code, status FROM units WHERE "
      "organization_id = ? AND code IN (",
      organizationID, codes, [](const database::Row& row, model::Unit& u) {
        return row.Scan(u.ID, u.OrganizationID, u.Code, u.Status);
      });
}

// Returns the codes as stored, which can differ in letter case from the ones asked for when the
// collation ignores case. Compare them through CodeCollationKeys rather than byte by byte.
util::Result<std::vector<std::string>> MaterialImportRepo::ExistingCodesTx(
    database::Tx& tx, int64_t organizationID,
    const std::vector<std::string>& codes) {
  return CollectByTexts<std::string>(
      tx,
      "SELECT material_code FROM materials WHERE organization_id = ? AND "
      "material_code IN (",
      organizationID, codes, [](const database::Row& row, std::string& code) {
        return row.Scan(code);
      });
}

// Nothing limits the rows per name, so one name can bring back several materials. Obsolete ones
// are left out.
util::Result<std::vector<model::Material>>
MaterialImportRepo::ActiveMaterialsNamedTx(
    database::Tx& tx, int64_t organizationID,
    const std::vector<std::string>& names) {
  static const std::string head =
      std::string(kSelectMaterial) +
      " FROM materials WHERE organization_id = ? AND status = 'active' AND "
      "name IN (";
  return CollectByTexts<model::Material>(tx, head, organizationID, names,
                                         ScanMaterial);
}

// Reads through the pool instead of a caller's transaction, and returns materials of any status.
util::Result<std::vector<model::Material>> MaterialImportRepo::MaterialsByCode(
    int64_t organizationID, const std::vector<std::string>& codes) {
  return CollectByTexts<model::Material>(db_, kMaterialsByCode, organizationID,
                                         codes, ScanMaterial);
}

// Pass `lock` as true when numbers will be taken from the rule: the counter then holds still until
// the transaction ends. After a plain read, another writer may advance it at any time.
util::Result<std::optional<model::CodeRule>> MaterialImportRepo::CodeRuleTx(
    database::Tx& tx, int64_t organizationID, int64_t categoryID, bool lock) {
  return readActiveCodeRule(
      tx, organizationID, categoryID,
      lock ? CodeRuleRead::kLockForUpdate : CodeRuleRead::kPlain);
}

// Stores `nextSequence` without comparing it to the current counter, so the rule should have been
// read under lock in the same transaction. The value is the first number not used: after taking 12
// to 14, pass 15.
util::Status MaterialImportRepo::AdvanceCodeRuleTx(database::Tx& tx,
                                                   int64_t ruleID,
                                                   int64_t nextSequence) {
  auto advanced =
      tx.Exec("UPDATE code_rules SET next_sequence = ? WHERE id = ?",
              nextSequence, ruleID);
  if (!advanced) return util::Unexpected(advanced.error());
  return {};
}

util::Status MaterialImportRepo::InsertAllTx(
    database::Tx& tx, std::vector<model::Material>& materials) {
  std::span<model::Material> all(materials);
  // All materials must belong to one organization, as each chunk is read back under that of its
  // first record. An empty list does nothing. If a later chunk fails, the earlier ones are already
  // inserted in `tx` and their records already overwritten.
  for (size_t from = 0; from < all.size(); from += kImportChunkRows) {
    std::span<model::Material> chunk =
        all.subspan(from, std::min(kImportChunkRows, all.size() - from));
    if (auto inserted = InsertChunkTx(tx, chunk); !inserted) return inserted;
    if (auto read = ReadBackChunkTx(tx, chunk); !read) return read;
  }
  return {};
}

}  // namespace repository
