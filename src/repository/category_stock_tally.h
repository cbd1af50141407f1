#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "database/deferred_work.h"
#include "database/tx.h"
#include "util/decimal.h"
#include "util/error.h"

namespace repository {

// Stock on hand per (organization, category) of the materials that are not
// obsolete, kept in stock_category_tallies by every writer of balances in
// its own transaction, so that the dashboard sums a few rows instead of
// every balance. Materials without a category count under category 0.
// Rows are spread over slots like the ledger's tallies.
//
// Lock order: a material's balance rows, then the material, then the tally
// rows in ascending key order.

// Balance changes, written when the transaction commits: the materials are
// then read with a shared lock, so that a category or status changed by a
// transaction that committed before is the one counted.
class CategoryStockTally final : public database::DeferredWork {
 public:
  void Changed(int64_t organizationID, int64_t materialID,
               const util::Decimal& delta);

  util::Status Run(database::Tx& tx) override;

 private:
  // Per organization, per material.
  std::map<int64_t, std::map<int64_t, util::Decimal>> deltas_;
};

// A change of a material's category or status, which moves its whole on
// hand between tallies: Lock before the material is written, Finish after.
class MaterialStockMove {
 public:
  static util::Result<MaterialStockMove> Lock(database::Tx& tx,
                                              int64_t organizationID,
                                              int64_t materialID);
  util::Status Finish(database::Tx& tx) const;

 private:
  // Where the material's on hand counts: its category, or none when it is
  // obsolete or has no balance rows.
  struct Counted {
    bool counted = false;
    int64_t category = 0;
  };
  static util::Result<Counted> read(database::Tx& tx, int64_t organizationID,
                                    int64_t materialID);

  int64_t organizationID_ = 0;
  int64_t materialID_ = 0;
  bool stocked_ = false;  // has balance rows
  util::Decimal onHand_;
  Counted before_;
};

}  // namespace repository
