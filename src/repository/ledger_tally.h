#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "database/deferred_work.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "util/error.h"

namespace repository {

// The stock ledger counted by blocks of log ids: per organization the
// number of logs, per material also their net movement. A ledger page finds
// its total, the block its offset falls in and the net movement before it
// from these few rows, and walks the logs of one block only.
inline constexpr int64_t kOrganizationLogBlock = 16384;
inline constexpr int64_t kMaterialLogBlock = 65536;

// What a transaction adds to and removes from the ledger, written to the
// tallies when it commits (see database::DeferredWork): after the balance
// rows every writer locks in ascending material order, in ascending key
// order. An organization's counts are spread over a few slots, one per
// worker thread, so that its writers do not queue on one row.
class LedgerTally final : public database::DeferredWork {
 public:
  LedgerTally();

  void Added(const model::StockLog& log);
  void Removed(int64_t organizationID, int64_t logID, int64_t materialID,
               std::string_view type, int64_t quantity);

  util::Status Run(database::Tx& tx) override;

 private:
  struct Change {
    int64_t count = 0;
    int64_t net = 0;
  };
  void record(int64_t organizationID, int64_t logID, int64_t materialID,
              int64_t count, int64_t net);

  int slot_;
  // (organization, material, block) and (organization, block).
  std::map<std::tuple<int64_t, int64_t, int64_t>, Change> materials_;
  std::map<std::pair<int64_t, int64_t>, int64_t> organizations_;
};

}  // namespace repository
