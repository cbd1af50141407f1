#include "repository/stock_event.h"

#include <utility>

namespace repository {

util::Status AppendStockEvent(database::Executor& db, int64_t organizationID,
                              const std::string& payload, util::Time now) {
  auto result = db.Exec(
      "INSERT INTO stock_events (organization_id, payload, created_at) "
      "VALUES (?, ?, ?)",
      organizationID, payload, now);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Result<std::vector<StockEvent>> StockEventsAfter(database::Executor& db,
                                                       int64_t afterID) {
  auto rows = db.Query(
      "SELECT id, organization_id, payload FROM stock_events WHERE id > ? "
      "ORDER BY id",
      afterID);
  if (!rows) return util::Unexpected(rows.error());
  std::vector<StockEvent> events;
  for (const database::Row& row : *rows) {
    StockEvent event;
    if (auto scanned = row.Scan(event.ID, event.OrganizationID, event.Payload);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    events.push_back(std::move(event));
  }
  return events;
}

util::Result<int64_t> LastStockEventID(database::Executor& db) {
  auto row = db.QueryRow("SELECT COALESCE(MAX(id), 0) FROM stock_events");
  if (!row) return util::Unexpected(row.error());
  int64_t id = 0;
  if (auto scanned = row->Scan(id); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return id;
}

util::Status PruneStockEvents(database::Executor& db, util::Time before) {
  auto result =
      db.Exec("DELETE FROM stock_events WHERE created_at < ?", before);
  if (!result) return util::Unexpected(result.error());
  return {};
}

}  // namespace repository
