/*
 * Builds SQL from the schema of the connected database to take text snapshots of its rows and to
 * look for rows that mix organizations. The three public functions each make their own Schema,
 * which loads the columns and foreign keys once, and then loop over its tables. OrganizationData
 * and DatabaseChecksum send their queries through Dump, so two results can be compared as plain
 * strings. CrossOrganizationReferences instead gets a subquery per reference from OwnerOf and lets
 * the database count the rows where two of them disagree.
 */
#include "organization_data.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace accesstest {
namespace {

using testsupport::TestDatabase;

// One column of a declared foreign key. A key over several columns gives one entry per column,
// each treated as a link of its own.
struct ForeignKey {
  std::string table;
  std::string column;
  std::string referenced_table;
  std::string referenced_column;
};

// Columns that lead to another table's row without a declared foreign key
// (the stock ledger keeps none).
const std::map<std::string, std::pair<std::string, std::string>>
    kUndeclaredReferences = {{"material_id", {"materials", "id"}},
                             {"warehouse_id", {"warehouses", "id"}},
                             {"location_id", {"warehouse_locations", "id"}}};

// Holds names read once in the constructor, so a table created later is not seen by the same
// object. The names are spliced into SQL without quoting and have to be plain identifiers.
class Schema {
 public:
  explicit Schema(TestDatabase& db) {
    for (const auto& row : db.Rows(
             "SELECT table_name, column_name FROM information_schema.columns "
             "WHERE table_schema = DATABASE() ORDER BY table_name, "
             "ordinal_position")) {
      columns_[*row[0]].insert(*row[1]);
    }
    // key_column_usage also lists primary and unique keys, whose referenced names are NULL. The
    // filter drops them, which is what lets row[2] and row[3] be dereferenced. The ordering also
    // decides which parent OwnerOf meets first.
    for (const auto& row : db.Rows(
             "SELECT table_name, column_name, referenced_table_name, "
             "referenced_column_name FROM information_schema.key_column_usage "
             "WHERE table_schema = DATABASE() AND referenced_table_name IS "
             "NOT NULL ORDER BY table_name, column_name")) {
      keys_.push_back({*row[0], *row[1], *row[2], *row[3]});
    }
  }

  std::vector<std::string> Tables() const {
    std::vector<std::string> tables;
    for (const auto& [table, columns] : columns_) tables.push_back(table);
    return tables;
  }
  const std::vector<ForeignKey>& Keys() const { return keys_; }
  bool Has(const std::string& table, const std::string& column) const {
    auto found = columns_.find(table);
    return found != columns_.end() && found->second.contains(column);
  }
  // Whose rows the table holds: organizations themselves, or rows with an
  // organization_id.
  bool Owned(const std::string& table) const {
    return table == "organizations" || Has(table, "organization_id");
  }
  // The organization column of a row of an owned table under `alias`.
  static std::string OwnerColumn(const std::string& table,
                                 const std::string& alias) {
    return alias + (table == "organizations" ? ".id" : ".organization_id");
  }
  // The organization of the row of `table` whose `key` equals `value`:
  // directly for owned tables, through the parent for their children.
  std::optional<std::string> OwnerOf(const std::string& table,
                                     const std::string& key,
                                     const std::string& value) const {
    // The result is a scalar subquery, so `key` must pick at most one row, or the query fails.
    // `value` is SQL text that may refer to the outer row: for an owned table materials, key id
    // and value t.material_id it gives (SELECT r.organization_id FROM materials r WHERE r.id =
    // t.material_id).
    if (Owned(table)) {
      return "(SELECT " + OwnerColumn(table, "r") + " FROM " + table +
             " r WHERE r." + key + " = " + value + ")";
    }
    // Goes up a single step, through the first key whose parent is owned. A table whose owner is
    // two joins away gives nullopt, and the caller then leaves that reference out.
    for (const ForeignKey& parent : keys_) {
      if (parent.table != table || !Owned(parent.referenced_table)) continue;
      return "(SELECT " + OwnerColumn(parent.referenced_table, "p") + " FROM " +
             table + " r JOIN " + parent.referenced_table + " p ON p." +
             parent.referenced_column + " = r." + parent.column + " WHERE r." +
             key + " = " + value + ")";
    }
    return std::nullopt;
  }

 private:
  std::map<std::string, std::set<std::string>> columns_;
  std::vector<ForeignKey> keys_;
};

// A row becomes the label followed by its values: label units with values 3 and NULL gives
// units|3|<null>. The lines are sorted because the queries passed in set no row order, and equal
// data must give equal text.
std::string Dump(TestDatabase& db, const std::string& label,
                 const std::string& sql) {
  std::vector<std::string> lines;
  for (const auto& row : db.Rows(sql)) {
    std::string line = label;
    for (const auto& value : row) line += "|" + value.value_or("<null>");
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

std::string OrganizationData(TestDatabase& db, int64_t organization) {
  Schema schema(db);
  std::string id = std::to_string(organization);
  std::string data;
  for (const std::string& table : schema.Tables()) {
    // The conditions end up joined with OR in one query, so a row reached through several links
    // still appears once.
    std::vector<std::string> conditions;
    if (schema.Owned(table)) {
      conditions.push_back(Schema::OwnerColumn(table, "t") + " = " + id);
    }
    for (const ForeignKey& key : schema.Keys()) {
      // Rows pointing at the organization's rows.
      if (key.table == table && schema.Owned(key.referenced_table)) {
        conditions.push_back(
            "t." + key.column + " IN (SELECT p." + key.referenced_column +
            " FROM " + key.referenced_table + " p WHERE " +
            Schema::OwnerColumn(key.referenced_table, "p") + " = " + id + ")");
      }
      // Rows the organization's rows point at.
      if (key.referenced_table == table && schema.Owned(key.table)) {
        conditions.push_back("t." + key.referenced_column + " IN (SELECT c." +
                             key.column + " FROM " + key.table + " c WHERE " +
                             Schema::OwnerColumn(key.table, "c") + " = " + id +
                             ")");
      }
    }
    // A table without a link to an owned table in either direction adds nothing to the text.
    if (conditions.empty()) continue;
    std::string where;
    for (const std::string& condition : conditions) {
      where += (where.empty() ? "(" : " OR (") + condition + ")";
    }
    data += Dump(db, table, "SELECT t.* FROM " + table + " t WHERE " + where);
  }
  return data;
}

std::string CrossOrganizationReferences(TestDatabase& db) {
  Schema schema(db);
  std::string found;
  for (const std::string& table : schema.Tables()) {
    // The organization each reference of a row leads to, by column.
    std::vector<std::pair<std::string, std::string>> owners;
    if (schema.Has(table, "organization_id")) {
      owners.emplace_back("organization_id", "t.organization_id");
    }
    // Remembers a declared column even when OwnerOf finds no owner for it, so the undeclared
    // references below cannot add the same column again.
    std::set<std::string> declared;
    for (const ForeignKey& key : schema.Keys()) {
      if (key.table != table || key.column == "organization_id") continue;
      declared.insert(key.column);
      if (auto owner = schema.OwnerOf(
              key.referenced_table, key.referenced_column, "t." + key.column)) {
        owners.emplace_back(key.column, *owner);
      }
    }
    for (const auto& [column, target] : kUndeclaredReferences) {
      if (!schema.Has(table, column) || declared.contains(column) ||
          table == target.first) {
        continue;
      }
      if (auto owner =
              schema.OwnerOf(target.first, target.second, "t." + column)) {
        owners.emplace_back(column, *owner);
      }
    }
    // Among non-NULL owners, comparing with the first is enough: if two of them differ, at least
    // one differs from the first. A NULL owner, as from an empty reference, makes <> yield NULL,
    // and the row is not counted. One row of organization 1 naming a material of organization 2
    // gives organization_id/material_id: 1. With fewer than two owners no query runs.
    for (size_t i = 1; i < owners.size(); ++i) {
      std::string count =
          db.Scalar("SELECT COUNT(*) FROM " + table + " t WHERE " +
                    owners[0].second + " <> " + owners[i].second)
              .value_or("0");
      if (count != "0") {
        found += table + "." + owners[0].first + "/" + owners[i].first + ": " +
                 count + "\n";
      }
    }
  }
  return found;
}

std::string DatabaseChecksum(TestDatabase& db) {
  std::string tables;
  // Tables() returns a vector of its own, so the loop does not depend on the temporary Schema
  // staying alive.
  for (const std::string& table : Schema(db).Tables()) {
    tables += (tables.empty() ? "" : ", ") + table;
  }
  return Dump(db, "", "CHECKSUM TABLE " + tables);
}

}  // namespace accesstest
