/*
 * Checks a sheet of materials and creates the rows that pass, all in one transaction. Import wraps
 * attempt with retries; attempt drives a SheetCheck through steps that mark rows as skipped,
 * collect refusals and fill in each row's category, unit and code. The order matters: codes are
 * learned before they are compared by key, and categories are resolved before rows are matched to
 * stored materials or numbered. A refusal ends the attempt with nothing committed, while skipped
 * rows are left out and the rest created. A dry run takes the same steps up to the insert and
 * returns without committing.
 */
#include "service/material_import.h"

#include <fmt/format.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "json/validator.h"
#include "repository/material.h"
#include "service/deadlock_retry.h"
#include "service/material.h"
#include "service/normalize.h"
#include "service/spreadsheet_import.h"

namespace service {
namespace {

// The column widths of materials, in characters.
struct TextLimit {
  std::string model::MaterialImportRow::*field;
  std::string_view key;
  size_t characters;
};
constexpr TextLimit kTextLimits[] = {
    {&model::MaterialImportRow::MaterialCode, "material_code", 100},
    {&model::MaterialImportRow::Name, "name", 255},
    {&model::MaterialImportRow::Unit, "unit", 50},
    {&model::MaterialImportRow::Spec, "spec", 500},
    {&model::MaterialImportRow::ManufacturerModel, "manufacturer_model", 255},
};

// What creating a material answers when a required text is empty.
std::string MissingText(std::string model::CreateMaterialRequest::*field) {
  // The other fields get placeholder values, so the error is about the emptied field and import
  // rows show the same wording as a single creation. The field passed must be one that Validate
  // refuses when empty, since error() is read without a check.
  model::CreateMaterialRequest request;
  request.MaterialCode = "-";
  request.Name = "-";
  request.CategoryID = 1;
  request.*field = "";
  return json::Validate(request).error().text();
}

// The sheet's verdict as it is worked out, row by row.
class SheetCheck {
 public:
  // The repository, transaction and rows are held by reference and must outlive the check. The
  // per-row vectors run parallel to rows, so index i means the same row in each.
  SheetCheck(repository::MaterialImportRepo& repository, database::Tx& tx,
             int64_t organizationID,
             const std::vector<model::MaterialImportRow>& rows)
      : repository_(repository),
        tx_(tx),
        organization_id_(organizationID),
        rows_(rows),
        keys_(tx),
        skipped_(rows.size(), false),
        category_(rows.size()),
        unit_(rows.size()),
        code_(rows.size()) {}

  // The keys of every code the sheet names; the first step.
  util::Status LearnCodes();
  util::Status SkipExistingCodes(model::MaterialImportResult& result);
  void CheckTexts();
  util::Status ResolveCategories();
  util::Status ResolveUnits();
  // Needs the categories and units resolved.
  util::Status SkipExistingMaterials(model::MaterialImportResult& result);
  void CheckTypedCodes();
  // Numbers rows without a code; `lock` holds each rule until the
  // transaction ends. The rules that numbered rows, with their new
  // counters.
  util::Result<std::map<int64_t, int64_t>> NumberRows(bool lock);

  std::vector<model::ImportRowIssue> TakeErrors() {
    // Refusals are added step by step, not row by row, so they are sorted first. The list is then
    // moved out, so this is called once, after the last step.
    SortByRow(errors_);
    return std::move(errors_);
  }
  // Rows to create, in row order, with their positions.
  std::vector<std::pair<size_t, model::Material>> Materials() const;

 private:
  // Later steps pass over skipped rows; a refused row stays live, so one attempt can report
  // several problems of the same row.
  bool live(size_t i) const { return !skipped_[i]; }
  void skip(size_t i, std::string_view message,
            model::MaterialImportResult& result) {
    skipped_[i] = true;
    result.Skipped.push_back(Issue(i, "material_code", message));
  }
  // The row as the material it creates, its code as numbered.
  model::Material materialOf(size_t i) const;
  void refuse(size_t i, std::string_view field, std::string_view message) {
    errors_.push_back(Issue(i, field, message));
  }
  // One code of each key among the live rows' `field`, as sent.
  std::vector<std::string> distinctCodes(
      std::string model::MaterialImportRow::*field) const;

  repository::MaterialImportRepo& repository_;
  database::Tx& tx_;
  int64_t organization_id_;
  const std::vector<model::MaterialImportRow>& rows_;
  // Codes are compared by a key obtained through the transaction, not by their raw spelling; a
  // code is given to Learn before Of is asked for its key.
  CodeKeys keys_;
  std::vector<bool> skipped_;
  std::vector<std::optional<int64_t>> category_;
  std::vector<std::optional<int64_t>> unit_;
  std::vector<std::string> code_;
  std::vector<model::ImportRowIssue> errors_;
};

std::vector<std::string> SheetCheck::distinctCodes(
    std::string model::MaterialImportRow::*field) const {
  std::unordered_set<std::string> seen;
  std::vector<std::string> codes;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::string& code = rows_[i].*field;
    // Of two codes with the same key the first in row order is kept, so a query names each code
    // once.
    if (live(i) && !code.empty() && seen.insert(keys_.Of(code)).second) {
      codes.push_back(code);
    }
  }
  return codes;
}

util::Status SheetCheck::LearnCodes() {
  std::vector<std::string> codes;
  codes.reserve(rows_.size() * 3);
  for (const model::MaterialImportRow& row : rows_) {
    // Empty codes are learned as well, because ResolveCategories asks for a key before it tests
    // for an empty code.
    codes.insert(codes.end(),
                 {row.MaterialCode, row.CategoryCode, row.UnitCode});
  }
  return keys_.Learn(codes);
}

util::Status SheetCheck::SkipExistingCodes(
    model::MaterialImportResult& result) {
  auto stored = repository_.ExistingCodesTx(
      tx_, organization_id_,
      distinctCodes(&model::MaterialImportRow::MaterialCode));
  if (!stored) return util::Unexpected(stored.error());
  // The stored spelling may differ from the sheet's, so it needs a key of its own before the two
  // can be compared.
  if (auto learned = keys_.Learn(*stored); !learned) return learned;
  std::unordered_set<std::string> taken;
  for (const std::string& code : *stored) taken.insert(keys_.Of(code));
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::string& code = rows_[i].MaterialCode;
    // Two rows that share a stored code are both skipped here and do not reach the duplicate check
    // among typed codes.
    if (!code.empty() && taken.contains(keys_.Of(code))) {
      skip(i, ErrDuplicateMaterialCode.text, result);
    }
  }
  return {};
}

void SheetCheck::CheckTexts() {
  static const std::string missing_name =
      MissingText(&model::CreateMaterialRequest::Name);
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!live(i)) continue;
    if (rows_[i].Name.empty()) refuse(i, "name", missing_name);
    for (const TextLimit& limit : kTextLimits) {
      // The limit itself is allowed: a code of 100 characters passes and one of 101 is refused.
      // Each column is checked, so a row can gather several issues.
      if (CharacterCount(rows_[i].*limit.field) > limit.characters) {
        refuse(i, limit.key,
               fmt::format("长度不能超过 {} 个字符", limit.characters));
      }
    }
  }
}

util::Status SheetCheck::ResolveCategories() {
  auto found = repository_.CategoriesByCodeTx(
      tx_, organization_id_,
      distinctCodes(&model::MaterialImportRow::CategoryCode));
  if (!found) return util::Unexpected(found.error());
  std::vector<std::string> stored;
  for (const model::MaterialCategory& category : *found) {
    stored.push_back(category.Code);
  }
  if (auto learned = keys_.Learn(stored); !learned) return learned;
  // Materials are filed under active subcategories only.
  std::unordered_map<std::string, int64_t> usable;
  for (const model::MaterialCategory& category : *found) {
    if (category.ParentID && category.Status == "active") {
      usable.emplace(keys_.Of(category.Code), category.ID);
    }
  }
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!live(i)) continue;
    auto it = usable.find(keys_.Of(rows_[i].CategoryCode));
    // An empty, unknown, inactive or top-level category gets the same refusal, the one a single
    // creation gives.
    if (rows_[i].CategoryCode.empty() || it == usable.end()) {
      refuse(i, "category_code", ErrInvalidMaterialCategory.text);
    } else {
      category_[i] = it->second;
    }
  }
  return {};
}

util::Status SheetCheck::ResolveUnits() {
  auto found = repository_.UnitsByCodeTx(
      tx_, organization_id_,
      distinctCodes(&model::MaterialImportRow::UnitCode));
  if (!found) return util::Unexpected(found.error());
  std::vector<std::string> stored;
  for (const model::Unit& unit : *found) stored.push_back(unit.Code);
  if (auto learned = keys_.Learn(stored); !learned) return learned;
  std::unordered_map<std::string, int64_t> usable;
  for (const model::Unit& unit : *found) {
    if (unit.Status == "active") usable.emplace(keys_.Of(unit.Code), unit.ID);
  }
  // The base unit is optional.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!live(i) || rows_[i].UnitCode.empty()) continue;
    auto it = usable.find(keys_.Of(rows_[i].UnitCode));
    if (it == usable.end()) {
      refuse(i, "unit_code", ErrInvalidMaterialUnit.text);
    } else {
      unit_[i] = it->second;
    }
  }
  return {};
}

// Equal in everything a sheet's row sets but the code, texts exactly.
bool SameButCode(const model::Material& a, const model::Material& b) {
  // Absent optionals equal each other but not an empty text or an id, so both sides must express a
  // missing value the same way.
  return a.CategoryID == b.CategoryID && a.Name == b.Name && a.Spec == b.Spec &&
         a.ManufacturerModel == b.ManufacturerModel && a.Unit == b.Unit &&
         a.BaseUnitID == b.BaseUnitID;
}

// A row without a code would be numbered anew by every import of its
// sheet; one that equals a stored material is taken for that material.
util::Status SheetCheck::SkipExistingMaterials(
    model::MaterialImportResult& result) {
  std::vector<size_t> codeless;
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const model::MaterialImportRow& row = rows_[i];
    // A row with an unknown category or unit cannot equal a material.
    if (!live(i) || !row.MaterialCode.empty() || !category_[i] ||
        (!row.UnitCode.empty() && !unit_[i])) {
      continue;
    }
    codeless.push_back(i);
    if (seen.insert(row.Name).second) names.push_back(row.Name);
  }
  if (codeless.empty()) return {};
  auto stored =
      repository_.ActiveMaterialsNamedTx(tx_, organization_id_, names);
  if (!stored) return util::Unexpected(stored.error());
  // Several stored materials may share a name, hence the multimap. It points into stored, which
  // must stay unchanged while it is used.
  std::unordered_multimap<std::string, const model::Material*> by_name;
  for (const model::Material& m : *stored) by_name.emplace(m.Name, &m);
  for (size_t i : codeless) {
    // Comparing the planned material and not the raw row applies the defaults first: a row with no
    // unit text matches a stored material whose unit is pcs.
    model::Material planned = materialOf(i);
    auto [from, to] = by_name.equal_range(planned.Name);
    for (auto it = from; it != to; ++it) {
      if (SameButCode(*it->second, planned)) {
        skip(i, fmt::format("物料已存在（编码 {}）", it->second->MaterialCode),
             result);
        break;
      }
    }
  }
  // Rows skipped for their code are already in the list, so if row 5 was skipped there and row 2
  // here, sorting puts 2 before 5.
  SortByRow(result.Skipped);
  return {};
}

void SheetCheck::CheckTypedCodes() {
  std::unordered_map<std::string, size_t> first_row;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!live(i) || rows_[i].MaterialCode.empty()) continue;
    code_[i] = rows_[i].MaterialCode;
    // emplace leaves the first position in place, so when rows 2, 5 and 9 share a code, 5 and 9
    // are both reported as repeating row 2.
    auto [it, first] = first_row.emplace(keys_.Of(code_[i]), i);
    if (!first) {
      refuse(i, "material_code",
             fmt::format("物料编码与第 {} 行重复", it->second + 1));
    }
  }
}

// The free numbers of one rule in counter order: a number is taken when
// the organization has its code or a row of the sheet typed it. The
// organization's codes are asked for a window of numbers at a time.
class SequenceProbe {
 public:
  SequenceProbe(repository::MaterialImportRepo& repository, database::Tx& tx,
                CodeKeys& keys, const model::CodeRule& rule,
                const std::unordered_set<std::string>& typed)
      : repository_(repository),
        tx_(tx),
        keys_(keys),
        rule_(rule),
        typed_(typed),
        cursor_(rule.NextSequence) {}

  // The first free number at or after the cursor within as many tries as a
  // single creation makes; nullopt when all of them are taken.
  util::Result<std::optional<int64_t>> Next() {
    for (int tries = 0; tries < repository::kCodeProbeLimit; ++tries) {
      // Stop short of the largest number so the counter can move past it.
      if (cursor_ == std::numeric_limits<int64_t>::max()) break;
      // The cursor moves past the number whether or not it is free, so later calls cannot hand it
      // out again. With the counter at 7 and 7 taken, this call returns 8 and the next starts at
      // 9.
      const int64_t number = cursor_++;
      if (number >= window_end_) {
        if (auto fetched = fetchWindow(number); !fetched) {
          return util::Unexpected(fetched.error());
        }
      }
      const std::string& key = keys_.Of(rule_.FormatCode(number));
      if (!taken_.contains(key) && !typed_.contains(key)) return number;
    }
    return std::optional<int64_t>();
  }

 private:
  static constexpr int64_t kWindow = 500;

  util::Status fetchWindow(int64_t from) {
    // Capping the length keeps the sum from overflowing near the largest int64_t: 100 below it,
    // the window holds 100 numbers instead of 500.
    window_end_ =
        from +
        std::min<int64_t>(kWindow, std::numeric_limits<int64_t>::max() - from);
    std::vector<std::string> codes;
    for (int64_t n = from; n < window_end_; ++n) {
      codes.push_back(rule_.FormatCode(n));
    }
    auto stored = repository_.ExistingCodesTx(tx_, rule_.OrganizationID, codes);
    if (!stored) return util::Unexpected(stored.error());
    // Both the generated codes and the stored spellings need keys, since Next looks up the former
    // among the latter.
    codes.insert(codes.end(), stored->begin(), stored->end());
    if (auto learned = keys_.Learn(codes); !learned) return learned;
    for (const std::string& code : *stored) taken_.insert(keys_.Of(code));
    return {};
  }

  repository::MaterialImportRepo& repository_;
  database::Tx& tx_;
  CodeKeys& keys_;
  const model::CodeRule& rule_;
  const std::unordered_set<std::string>& typed_;
  int64_t cursor_;
  // The lowest value puts the first number outside the window, so the first call to Next fetches.
  int64_t window_end_ = std::numeric_limits<int64_t>::min();
  std::unordered_set<std::string> taken_;
};

util::Result<std::map<int64_t, int64_t>> SheetCheck::NumberRows(bool lock) {
  static const std::string missing_code =
      MissingText(&model::CreateMaterialRequest::MaterialCode);
  // Filled from all live rows before any numbering, so a row without a code cannot take one that a
  // later row typed.
  std::unordered_set<std::string> typed;
  // Rows in row order per category; categories ascending, the order in
  // which their rules are locked.
  std::map<int64_t, std::vector<size_t>> waiting;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!live(i)) continue;
    if (!rows_[i].MaterialCode.empty()) {
      typed.insert(keys_.Of(rows_[i].MaterialCode));
    } else if (category_[i]) {
      // A codeless row without a category was already refused by ResolveCategories, so it is not
      // refused again here.
      waiting[*category_[i]].push_back(i);
    }
  }
  std::map<int64_t, int64_t> advanced;
  for (const auto& [category, positions] : waiting) {
    auto rule = repository_.CodeRuleTx(tx_, organization_id_, category, lock);
    if (!rule) return util::Unexpected(rule.error());
    if (!*rule) {
      for (size_t i : positions) refuse(i, "material_code", missing_code);
      continue;
    }
    SequenceProbe probe(repository_, tx_, keys_, **rule, typed);
    // Once the rule finds no free code, created one by one the later rows
    // would probe the same numbers from the same counter.
    bool exhausted = false;
    for (size_t i : positions) {
      std::optional<int64_t> sequence;
      if (!exhausted) {
        auto number = probe.Next();
        if (!number) return util::Unexpected(number.error());
        sequence = *number;
        exhausted = !sequence;
      }
      if (!sequence) {
        refuse(i, "material_code",
               repository::ExhaustedCodeRuleText((*rule)->Prefix));
        continue;
      }
      code_[i] = (*rule)->FormatCode(*sequence);
      // Numbers rise within a rule, so the last row leaves the highest: after 8, 9 and 11 the new
      // counter is 12. The sum cannot overflow because Next does not return the largest number.
      advanced[(*rule)->ID] = *sequence + 1;
    }
  }
  return advanced;
}

model::Material SheetCheck::materialOf(size_t i) const {
  const model::MaterialImportRow& row = rows_[i];
  model::Material m;
  m.OrganizationID = organization_id_;
  m.MaterialCode = code_[i];
  m.Name = row.Name;
  m.Spec = row.Spec;
  if (!row.ManufacturerModel.empty()) {
    m.ManufacturerModel = row.ManufacturerModel;
  }
  m.CategoryID = category_[i];
  m.BaseUnitID = unit_[i];
  m.Unit = row.Unit.empty() ? std::string(kDefaultMaterialUnit) : row.Unit;
  m.Status = "active";
  m.Version = 1;
  return m;
}

std::vector<std::pair<size_t, model::Material>> SheetCheck::Materials() const {
  std::vector<std::pair<size_t, model::Material>> materials;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (live(i)) materials.emplace_back(i, materialOf(i));
  }
  return materials;
}

}  // namespace

util::Result<model::MaterialImportResult> MaterialImportService::Import(
    int64_t organizationID, const std::vector<model::MaterialImportRow>& rows,
    bool dryRun, std::string_view operatorName,
    IdempotentCreation<model::MaterialImportResult>* idempotent) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  // A trial run must not use up the key or store its answer under it, so the real import can still
  // use the same key.
  if (dryRun) idempotent = nullptr;
  auto run = [&] {
    // Each try calls attempt afresh, with a new transaction, result and SheetCheck, so nothing
    // learned in a failed try carries over.
    return RetryOnDeadlock(organizationID, [&] {
      return attempt(organizationID, rows, dryRun, operatorName, idempotent);
    });
  };
  auto result = run();
  // A code created meanwhile by someone else: checked again, it is skipped.
  if (!result && result.error().Is(ErrDuplicateMaterialCode)) result = run();
  return result;
}

util::Result<model::MaterialImportResult> MaterialImportService::attempt(
    int64_t organizationID, const std::vector<model::MaterialImportRow>& rows,
    bool dryRun, std::string_view operatorName,
    IdempotentCreation<model::MaterialImportResult>* idempotent) {
  model::MaterialImportResult result;
  result.DryRun = dryRun;
  result.Total = static_cast<int64_t>(rows.size());

  // A dry run reads in a transaction too, for one consistent view, and
  // rolls it back.
  auto tx = repository_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // Claimed in the same transaction as the writes, so an attempt that ends early gives the claim
  // up with them.
  if (auto claimed = keys_.ClaimTx(*tx, organizationID, idempotent); !claimed) {
    return util::Unexpected(claimed.error());
  }
  SheetCheck check(repository_, *tx, organizationID, rows);
  if (auto done = check.LearnCodes(); !done) {
    return util::Unexpected(done.error());
  }
  if (auto done = check.SkipExistingCodes(result); !done) {
    return util::Unexpected(done.error());
  }
  check.CheckTexts();
  if (auto done = check.ResolveCategories(); !done) {
    return util::Unexpected(done.error());
  }
  if (auto done = check.ResolveUnits(); !done) {
    return util::Unexpected(done.error());
  }
  if (auto done = check.SkipExistingMaterials(result); !done) {
    return util::Unexpected(done.error());
  }
  check.CheckTypedCodes();
  // A dry run does not hold the rules, so the codes it shows are a preview that a later import may
  // number differently.
  auto advanced = check.NumberRows(!dryRun);
  if (!advanced) return util::Unexpected(advanced.error());
  result.Errors = check.TakeErrors();
  // One refused row stops the whole sheet; leaving without a commit also releases the locked
  // rules.
  if (!result.Errors.empty()) return result;

  std::vector<std::pair<size_t, model::Material>> planned = check.Materials();
  // planned keeps the position beside each material, and materials matches it index by index, so a
  // sheet of three rows with the second skipped reports rows 1 and 3.
  std::vector<model::Material> materials;
  materials.reserve(planned.size());
  for (auto& [position, material] : planned) {
    materials.push_back(std::move(material));
  }
  // Run after the insert on a real import, so it reads the ids as they stand then; a dry run
  // reports materials that have no stored id.
  auto report = [&] {
    for (size_t i = 0; i < materials.size(); ++i) {
      result.Materials.push_back(
          {.Row = static_cast<int64_t>(planned[i].first + 1),
           .ID = materials[i].ID,
           .MaterialCode = materials[i].MaterialCode});
    }
    result.Created = static_cast<int64_t>(materials.size());
  };
  if (dryRun) {
    report();
    return result;
  }
  if (auto inserted = repository_.InsertAllTx(*tx, materials); !inserted) {
    return util::Unexpected(inserted.error());
  }
  // A failed log write undoes the import, unlike a single creation, where it only warns.
  if (auto logged = material_logs_.LogCreatesTx(*tx, materials, operatorName);
      !logged) {
    return util::Unexpected(logged.error());
  }
  // Moved in the same transaction as the inserts, so counters and codes change together; rules
  // that numbered no row are not in the map.
  for (const auto& [rule, next] : *advanced) {
    if (auto moved = repository_.AdvanceCodeRuleTx(*tx, rule, next); !moved) {
      return util::Unexpected(moved.error());
    }
  }
  report();
  if (auto answered = keys_.AnswerTx(*tx, organizationID, idempotent, result);
      !answered) {
    return util::Unexpected(answered.error());
  }
  if (auto committed = tx->Commit(); !committed) {
    return util::Unexpected(committed.error());
  }
  return result;
}

}  // namespace service
