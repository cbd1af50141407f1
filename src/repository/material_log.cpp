/*
 * Writes and reads the change log of materials. Single entries, on the pool or in a transaction,
 * go through insertLog, while CreateManyTx batches its rows through database::InsertRows and
 * leaves the entries' ids untouched. Both reads build on kSelectLog and kLogJoin, so the
 * organization id is their first parameter, and both turn rows into entries with ScanLogs.
 */
#include "repository/material_log.h"

#include <optional>
#include <utility>

#include "database/row_insert.h"
#include "repository/page_query.h"

namespace repository {
namespace {

// ScanLogs takes these ten columns by position, so a column added or moved here has to change
// there too.
constexpr char kSelectLog[] =
    "SELECT ml.id, ml.operation_type, ml.material_id, ml.old_value, "
    "ml.new_value, ml.operator, ml.description, ml.created_at, "
    "m.material_code, m.name";
// Ends inside an open WHERE so that callers can append further AND conditions; the join supplies
// the material's code and name as well as the organization check.
constexpr char kLogJoin[] =
    "FROM material_logs ml JOIN materials m ON m.id = ml.material_id "
    "WHERE m.organization_id = ?";

util::Result<std::vector<model::MaterialLog>> ScanLogs(
    const database::Rows& rows) {
  std::vector<model::MaterialLog> logs(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    model::MaterialLog& log = logs[i];
    // Read as optionals so that a NULL old or new value becomes an empty string; callers cannot
    // tell the two apart.
    std::optional<std::string> old_value, new_value;
    if (auto scanned =
            rows[i].Scan(log.ID, log.OperationType, log.MaterialID, old_value,
                         new_value, log.Operator, log.Description,
                         log.CreatedAt, log.MaterialCode, log.MaterialName);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    log.OldValue = std::move(old_value).value_or("");
    log.NewValue = std::move(new_value).value_or("");
  }
  return logs;
}

}  // namespace

std::string normalizeEndDate(std::string_view text) {
  // Empty stays empty, so that List drops the condition instead of comparing with a bare time.
  if (text.empty()) return {};
  // "2024-05-01" has no blank and becomes "2024-05-01 23:59:59"; "2024-05-01 08:30" has a colon
  // after its blank and is returned as it is.
  size_t blank = text.find(' ');
  if (blank != std::string_view::npos &&
      text.find(':', blank + 1) != std::string_view::npos) {
    return std::string(text);
  }
  return std::string(text) + " 23:59:59";
}

util::Status MaterialLogRepo::Create(model::MaterialLog& log) {
  return insertLog(db_, log);
}

util::Status MaterialLogRepo::CreateTx(database::Tx& tx,
                                       model::MaterialLog& log) {
  return insertLog(tx, log);
}

util::Status MaterialLogRepo::CreateManyTx(
    database::Tx& tx, const std::vector<model::MaterialLog>& logs) {
  return database::InsertRows(
      tx,
      "INSERT INTO material_logs (operation_type, material_id, old_value, "
      "new_value, operator, description) VALUES ",
      6, logs.size(), 500, [&](size_t i, std::vector<database::Param>& params) {
        // The callback appends one value for each of the six columns named above, in the same
        // order.
        const model::MaterialLog& log = logs[i];
        params.insert(params.end(),
                      {log.OperationType, log.MaterialID, log.OldValue,
                       log.NewValue, log.Operator, log.Description});
      });
}

util::Status MaterialLogRepo::insertLog(database::Executor& executor,
                                        model::MaterialLog& log) {
  auto result = executor.Exec(
      "INSERT INTO material_logs (operation_type, material_id, old_value, "
      "new_value, operator, description) VALUES (?, ?, ?, ?, ?, ?)",
      log.OperationType, log.MaterialID, log.OldValue, log.NewValue,
      log.Operator, log.Description);
  if (!result) return util::Unexpected(result.error());
  log.ID = result->last_insert_id;
  return {};
}

util::Result<MaterialLogPage> MaterialLogRepo::List(
    int64_t organizationID, const MaterialLogFilter& filter, int64_t limit,
    int64_t offset) {
  std::string where = kLogJoin;
  std::vector<database::Param> params{organizationID};
  // Adds a condition and its value together or not at all, which keeps placeholders and parameters
  // in step. With only MaterialID and StartDate set, the parameters are organization, material,
  // start date.
  auto add = [&](const std::string& value, std::string_view condition) {
    if (value.empty()) return;
    where += condition;
    params.emplace_back(value);
  };
  add(filter.OperationType, " AND ml.operation_type = ?");
  add(filter.MaterialID, " AND ml.material_id = ?");
  add(filter.StartDate, " AND ml.created_at >= ?");
  add(normalizeEndDate(filter.EndDate), " AND ml.created_at <= ?");

  auto rows = QueryPage(db_, kSelectLog, where, "ORDER BY ml.id DESC",
                        std::move(params), limit, offset);
  if (!rows) return util::Unexpected(rows.error());
  auto logs = ScanLogs(rows->Rows);
  if (!logs) return util::Unexpected(logs.error());
  return MaterialLogPage{std::move(*logs), rows->Total};
}

util::Result<std::vector<model::MaterialLog>> MaterialLogRepo::GetByMaterialID(
    int64_t organizationID, int64_t materialID) {
  static const std::string sql = std::string(kSelectLog) + " " + kLogJoin +
                                 " AND ml.material_id = ? ORDER BY ml.id DESC";
  auto rows = db_.Query(sql, organizationID, materialID);
  if (!rows) return util::Unexpected(rows.error());
  return ScanLogs(*rows);
}

}  // namespace repository
