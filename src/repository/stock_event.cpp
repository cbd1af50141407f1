/*
 * Queues stock events in memory during a transaction and writes them to stock_events in one
 * INSERT, then reads, finds and prunes the stored rows. Add only appends to the outbox; nothing
 * reaches the database until Run executes on the transaction. The two list readers share one row
 * scanner and return events in id order, so a reader can pass the last id it saw as its next
 * starting point.
 */
#include "repository/stock_event.h"

#include <string>
#include <utility>

#include "database/param.h"
#include "database/placeholders.h"

namespace repository {

void StockEventOutbox::Add(int64_t organizationID, std::string payload) {
  events_.push_back({.ID = 0,
                     .OrganizationID = organizationID,
                     .Payload = std::move(payload)});
}

// One statement for all: a sheet of opening stock books at most a few dozen
// receipts.
util::Status StockEventOutbox::Run(database::Tx& tx) {
  if (events_.empty()) return {};
  // One timestamp for the whole batch, so pruning by age removes a transaction's events together.
  const util::Time now = util::Time::Now();
  std::string sql =
      "INSERT INTO stock_events (organization_id, payload, created_at) VALUES ";
  std::vector<database::Param> params;
  params.reserve(events_.size() * 3);
  for (StockEvent& event : events_) {
    // No parameters yet means the first row, which takes no comma; two events give two groups and
    // six parameters.
    if (!params.empty()) sql += ", ";
    sql += "(?, ?, ?)";
    // Moves the payloads out, so the queued events are spent after this loop.
    params.insert(params.end(),
                  {event.OrganizationID, std::move(event.Payload), now});
  }
  auto result = tx.Exec(sql, params);
  if (!result) return util::Unexpected(result.error());
  return {};
}

namespace {

util::Result<std::vector<StockEvent>> ScanEvents(
    const util::Result<database::Rows>& rows) {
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

}  // namespace

util::Result<std::vector<StockEvent>> StockEventsAfter(database::Executor& db,
                                                       int64_t afterID,
                                                       int64_t payloadAbove) {
  // Parameters bind in textual order, hence payloadAbove first. With afterID 10 and payloadAbove
  // 12, events 11 and 12 come back with empty payloads and 13 with its own.
  return ScanEvents(db.Query(
      "SELECT id, organization_id, IF(id > ?, payload, '') FROM stock_events "
      "WHERE id > ? ORDER BY id",
      payloadAbove, afterID));
}

util::Result<std::vector<StockEvent>> StockEventsByID(
    database::Executor& db, std::span<const int64_t> ids) {
  std::vector<database::Param> params;
  std::string sql =
      "SELECT id, organization_id, payload FROM stock_events WHERE id IN (" +
      database::PaddedIDList(ids, params) + ") ORDER BY id";
  return ScanEvents(db.Query(sql, params));
}

util::Result<int64_t> LastStockEventID(database::Executor& db) {
  // MAX over an empty table yields one NULL row, which COALESCE turns into 0.
  auto row = db.QueryRow("SELECT COALESCE(MAX(id), 0) FROM stock_events");
  if (!row) return util::Unexpected(row.error());
  int64_t id = 0;
  if (auto scanned = row->Scan(id); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return id;
}

// Covers all organizations; an event created exactly at `before` stays.
util::Status PruneStockEvents(database::Executor& db, util::Time before) {
  auto result =
      db.Exec("DELETE FROM stock_events WHERE created_at < ?", before);
  if (!result) return util::Unexpected(result.error());
  return {};
}

}  // namespace repository
