/*
 * Collects the stock logs a transaction adds and removes, then writes their sums to the tally
 * tables with additive upserts. Added and Removed feed record, which counts by block of log ids;
 * for the quarter hours, removed logs are summed in memory and added ones kept as ids. Run then
 * writes material blocks, organization blocks, removed quarters and added quarters, in that order.
 * Nothing is cleared afterwards, so a second Run on the same object would count everything twice.
 */
#include "repository/ledger_tally.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "database/param.h"
#include "database/placeholders.h"

namespace repository {
namespace {

constexpr int kOrganizationSlots = 4;

// Rows one statement adds at most: a transaction may touch more materials
// than a statement has placeholders (65,535).
constexpr size_t kMaxRowsPerStatement = 4096;

std::string RowsOf(std::string_view row, size_t count) {
  std::string rows;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) rows += ", ";
    rows += row;
  }
  return rows;
}

// Upserts rows of `width` values each, `values` holding them one after the
// other; the last `changes` values of a row are added to the stored ones.
// Statements hold 1, 2, 4, ... rows, so that every size shares a few cached
// statements: the rows are padded with zero changes to the last key, which the
// same statement has just written.
util::Status AddRows(database::Tx& tx, std::string_view head,
                     std::string_view row, std::string_view tail, size_t width,
                     size_t changes,
                     const std::vector<database::Param>& values) {
  // `values` must hold whole rows; when it is empty, as when no log was removed, no statement
  // runs.
  const size_t rows = values.size() / width;
  for (size_t from = 0; from < rows; from += kMaxRowsPerStatement) {
    const size_t count = std::min(kMaxRowsPerStatement, rows - from);
    // Five rows of width 5 with 2 changes become eight: `last` is 20, and three extra rows repeat
    // values 20 to 22, the key, followed by two zeros. A full batch of 4096 is itself a power of
    // two and gets no padding; at width 5 it takes 20,480 placeholders.
    const size_t padded = std::bit_ceil(count);
    std::vector<database::Param> params(
        values.begin() + static_cast<std::ptrdiff_t>(from * width),
        values.begin() + static_cast<std::ptrdiff_t>((from + count) * width));
    params.reserve(padded * width);
    const size_t last = (from + count - 1) * width;
    for (size_t i = count; i < padded; ++i) {
      for (size_t v = 0; v < width; ++v) {
        params.push_back(v < width - changes ? values[last + v]
                                             : database::Param(int64_t{0}));
      }
    }
    auto added =
        tx.Exec(fmt::format("{}{}{}", head, RowsOf(row, padded), tail), params);
    if (!added) return util::Unexpected(added.error());
  }
  return {};
}

// Stops before the rows, so that a VALUES list can follow for removed logs and a SELECT for added
// ones.
constexpr char kQuartersHead[] =
    "INSERT INTO stock_log_quarters (organization_id, quarter, slot, inbound, "
    "outbound) ";
constexpr char kQuartersTail[] =
    " ON DUPLICATE KEY UPDATE inbound = inbound + VALUES(inbound), outbound = "
    "outbound + VALUES(outbound)";

}  // namespace

// Rounds down before 1970 too, where integer division alone rounds towards zero: -1 microsecond
// gives quotient 0 with a negative remainder, hence quarter -1, while 1,800,000,000 gives quarter
// 2.
int64_t StockLogQuarter(util::Time loggedAt) {
  const int64_t micros = loggedAt.UnixMicros();
  const int64_t quarter = micros / kMicrosPerQuarter;
  return micros % kMicrosPerQuarter < 0 ? quarter - 1 : quarter;
}

// Two threads may hash to one slot; their writes then meet on the same rows, but the counts stay
// right because the upserts add.
int WriterSlot() {
  return static_cast<int>(
      std::hash<std::thread::id>{}(std::this_thread::get_id()) %
      kOrganizationSlots);
}

LedgerTally::LedgerTally() : slot_(WriterSlot()) {}

// The log needs its database id by now: the id selects the blocks and is how the row is found
// again at the commit.
void LedgerTally::Added(const model::StockLog& log) {
  record(log, 1, log.Type == model::kStockLogIn ? log.Quantity : -log.Quantity);
  added_.insert(log.ID);
}

void LedgerTally::Removed(const model::StockLog& log) {
  record(log, -1,
         log.Type == model::kStockLogIn ? -log.Quantity : log.Quantity);
  // A log added and removed again within the transaction is in no quarter.
  if (added_.erase(log.ID) > 0) return;
  // A new entry starts at zero, so removing an inbound log of 5 leaves inbound at -5, which the
  // upsert adds to the stored quantity.
  Movement& quarter =
      removedQuarters_[{log.OrganizationID, StockLogQuarter(log.CreatedAt)}];
  (log.Type == model::kStockLogIn ? quarter.inbound : quarter.outbound) -=
      log.Quantity;
}

// Integer division picks the blocks: log id 70000 falls in material block 1 (70000 / 65536) and
// organization block 4 (70000 / 16384).
void LedgerTally::record(const model::StockLog& log, int64_t count,
                         int64_t net) {
  Change& material = materials_[{log.OrganizationID, log.MaterialID,
                                 log.ID / kMaterialLogBlock}];
  material.count += count;
  material.net += net;
  organizations_[{log.OrganizationID, log.ID / kOrganizationLogBlock}] += count;
}

util::Status LedgerTally::Run(database::Tx& tx) {
  // record fills materials_ for every log, so an empty map means there is nothing for the other
  // tables either.
  if (materials_.empty()) return {};
  std::vector<database::Param> params;
  params.reserve(materials_.size() * 5);
  for (const auto& [key, change] : materials_) {
    const auto& [organization, material, block] = key;
    params.insert(params.end(),
                  {organization, material, block, change.count, change.net});
  }
  if (auto added =
          AddRows(tx,
                  "INSERT INTO stock_log_material_blocks (organization_id, "
                  "material_id, block, log_count, net_quantity) VALUES ",
                  "(?, ?, ?, ?, ?)",
                  " ON DUPLICATE KEY UPDATE log_count = log_count + "
                  "VALUES(log_count), net_quantity = net_quantity + "
                  "VALUES(net_quantity)",
                  5, 2, params);
      !added) {
    return added;
  }

  params.clear();
  for (const auto& [key, count] : organizations_) {
    params.insert(params.end(), {key.first, key.second, int64_t{slot_}, count});
  }
  if (auto added = AddRows(tx,
                           "INSERT INTO stock_log_blocks (organization_id, "
                           "block, slot, log_count) VALUES ",
                           "(?, ?, ?, ?)",
                           " ON DUPLICATE KEY UPDATE log_count = log_count + "
                           "VALUES(log_count)",
                           4, 1, params);
      !added) {
    return added;
  }

  // Removed logs are older than added ones: both in ascending quarters.
  params.clear();
  for (const auto& [key, movement] : removedQuarters_) {
    params.insert(params.end(), {key.first, key.second, int64_t{slot_},
                                 movement.inbound, movement.outbound});
  }
  if (auto removed = AddRows(tx, fmt::format("{}VALUES ", kQuartersHead),
                             "(?, ?, ?, ?, ?)", kQuartersTail, 5, 2, params);
      !removed) {
    return removed;
  }
  return tallyAddedQuarters(tx);
}

// Reads the added logs back from stock_logs within the transaction, so that their quarters come
// from the stored created_at. A quarter split between two batches is upserted twice, and the
// partial sums add up.
util::Status LedgerTally::tallyAddedQuarters(database::Tx& tx) const {
  const std::vector<int64_t> ids(added_.begin(), added_.end());
  for (size_t from = 0; from < ids.size(); from += kMaxRowsPerStatement) {
    const size_t count = std::min(kMaxRowsPerStatement, ids.size() - from);
    // The slot comes first because its placeholder stands in the select list, ahead of the ids in
    // IN.
    std::vector<database::Param> params{int64_t{slot_}};
    const std::string list =
        database::PaddedIDList(std::span(ids).subspan(from, count), params);
    auto added = tx.Exec(
        fmt::format("{}SELECT organization_id, {} AS quarter, ?, SUM(CASE "
                    "WHEN type = 'in' THEN quantity ELSE 0 END), SUM(CASE "
                    "WHEN type = 'in' THEN 0 ELSE quantity END) FROM "
                    "stock_logs WHERE id IN ({}) GROUP BY organization_id, "
                    "quarter{}",
                    kQuartersHead, kQuarterOfCreatedAt, list, kQuartersTail),
        params);
    if (!added) return util::Unexpected(added.error());
  }
  return {};
}

}  // namespace repository
