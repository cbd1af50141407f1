#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "database/deferred_work.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

// The stock ledger counted by blocks of log ids: per organization the
// number of logs, per material also their net movement. A ledger page finds
// its total, the block its offset falls in and the net movement before it
// from these few rows, and walks the logs of one block only. Per quarter
// hour of the logs' times the quantities in and out, which the dashboard
// sums by day.
inline constexpr int64_t kOrganizationLogBlock = 16384;
inline constexpr int64_t kMaterialLogBlock = 65536;

// The slot of the calling thread among an organization's few tally rows.
int WriterSlot();

// The quarter hour a log's time falls in: minutes since 1970 (UTC) DIV 15,
// as kQuarterOfCreatedAt computes it in SQL.
inline constexpr int64_t kMicrosPerQuarter = 15 * 60 * int64_t{1000000};
int64_t StockLogQuarter(util::Time loggedAt);
inline constexpr char kQuarterOfCreatedAt[] =
    "FLOOR(TIMESTAMPDIFF(MINUTE, '1970-01-01', created_at) / 15)";

// What a transaction adds to and removes from the ledger, written to the
// tallies when it commits (see database::DeferredWork): after the balance
// rows every writer locks in ascending material order, in ascending key
// order. An organization's counts are spread over a few slots, one per
// worker thread, so that its writers do not queue on one row.
class LedgerTally final : public database::DeferredWork {
 public:
  LedgerTally();

  // `log` as written: its time is the database's, read back at the commit.
  void Added(const model::StockLog& log);
  // `log` as stored, its time included.
  void Removed(const model::StockLog& log);

  util::Status Run(database::Tx& tx) override;

 private:
  struct Change {
    int64_t count = 0;
    int64_t net = 0;
  };
  struct Movement {
    int64_t inbound = 0;
    int64_t outbound = 0;
  };
  void record(const model::StockLog& log, int64_t count, int64_t net);
  util::Status tallyAddedQuarters(database::Tx& tx) const;

  int slot_;
  // (organization, material, block) and (organization, block).
  std::map<std::tuple<int64_t, int64_t, int64_t>, Change> materials_;
  std::map<std::pair<int64_t, int64_t>, int64_t> organizations_;
  // Removed logs by (organization, quarter); added ones by id, as their
  // times are not known before they are read back.
  std::map<std::pair<int64_t, int64_t>, Movement> removedQuarters_;
  std::set<int64_t> added_;
};

}  // namespace repository
