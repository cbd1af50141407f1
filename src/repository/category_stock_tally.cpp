/*
 * Keeps the stock sums per category in step with changes of balances and of materials. Balance
 * changes are collected in memory by Changed and turned into category sums by Run; a material that
 * changes category or status is handled by a Lock and Finish pair around the write. Both paths end
 * in AddToTallies, which adds signed amounts to one slot's rows, so a category's stock is the sum
 * over its slots and a single row may be negative.
 */
#include "repository/category_stock_tally.h"

#include <fmt/format.h>

#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "database/errors.h"
#include "database/param.h"
#include "database/placeholders.h"
#include "database/row.h"
#include "database/row_insert.h"
#include "repository/ledger_tally.h"

namespace repository {
namespace {

// (organization, category) and the quantity added to its on hand.
using TallyChange = std::tuple<int64_t, int64_t, util::Decimal>;

// At four parameters a row, a full statement binds 2000.
constexpr size_t kTalliesPerStatement = 500;

// Rows are written in the order given, so callers must pass them sorted by organization and
// category to keep the lock order. A missing row is created with the change as its value; an
// existing 12 with a change of -3 becomes 9.
util::Status AddToTallies(database::Tx& tx,
                          const std::vector<TallyChange>& changes) {
  const int64_t slot = WriterSlot();
  return database::InsertRows(
      tx,
      "INSERT INTO stock_category_tallies (organization_id, category_id, "
      "slot, on_hand) VALUES ",
      4, changes.size(), kTalliesPerStatement,
      [&](size_t i, std::vector<database::Param>& params) {
        const auto& [organization, category, delta] = changes[i];
        params.insert(params.end(), {organization, category, slot, delta});
      },
      " ON DUPLICATE KEY UPDATE on_hand = on_hand + VALUES(on_hand)");
}

}  // namespace

// Touches no database. Changes of one material add up, so +5 and then -2 leave a single +3 for
// Run.
void CategoryStockTally::Changed(int64_t organizationID, int64_t materialID,
                                 const util::Decimal& delta) {
  util::Decimal& sum = deltas_[organizationID][materialID];
  sum = sum + delta;
}

util::Status CategoryStockTally::Run(database::Tx& tx) {
  std::vector<TallyChange> changes;
  for (const auto& [organization, materials] : deltas_) {
    std::vector<int64_t> ids;
    ids.reserve(materials.size());
    for (const auto& [material, delta] : materials) ids.push_back(material);
    std::vector<database::Param> params{organization};
    const std::string list = database::PaddedIDList(ids, params);
    // The locking read sees the latest committed category rather than the transaction's snapshot.
    // Obsolete materials do not come back, so their changes are dropped; Finish adds the whole on
    // hand should one return to use.
    auto rows = tx.Query(
        fmt::format("SELECT id, IFNULL(category_id, 0) FROM materials WHERE "
                    "organization_id = ? AND id IN ({}) AND status <> "
                    "'obsolete' ORDER BY id LOCK IN SHARE MODE",
                    list),
        params);
    if (!rows) return util::Unexpected(rows.error());
    std::map<int64_t, util::Decimal> categories;
    for (const database::Row& row : *rows) {
      int64_t material = 0;
      int64_t category = 0;
      if (auto scanned = row.Scan(material, category); !scanned) {
        return scanned;
      }
      // Materials of one category merge here: +5 and -2 in category 3 become one change of +3.
      util::Decimal& sum = categories[category];
      sum = sum + materials.at(material);
    }
    // Both maps iterate in ascending order, which yields the order AddToTallies needs.
    for (const auto& [category, delta] : categories) {
      changes.emplace_back(organization, category, delta);
    }
  }
  return AddToTallies(tx, changes);
}

util::Result<MaterialStockMove> MaterialStockMove::Lock(database::Tx& tx,
                                                        int64_t organizationID,
                                                        int64_t materialID) {
  MaterialStockMove move;
  move.organizationID_ = organizationID;
  move.materialID_ = materialID;
  // Locks the balance rows before the material is read, as the lock order demands, and so keeps
  // the on hand fixed until Finish has moved it.
  auto stock = tx.QueryRow(
      "SELECT COUNT(*), COALESCE(SUM(on_hand), 0) FROM inventory_balances "
      "WHERE organization_id = ? AND material_id = ? FOR UPDATE",
      organizationID, materialID);
  if (!stock) return util::Unexpected(stock.error());
  int64_t rows = 0;
  if (auto scanned = stock->Scan(rows, move.onHand_); !scanned) {
    return util::Unexpected(scanned.error());
  }
  // The row count tells a material without balances from one whose balances sum to zero.
  move.stocked_ = rows > 0;
  if (!move.stocked_) return move;
  auto before = read(tx, organizationID, materialID);
  if (!before) return util::Unexpected(before.error());
  move.before_ = *before;
  return move;
}

// Needs the transaction that Lock used, after the material was written. With 40 on hand, a move
// from category 3 to 5 adds -40 to 3 and 40 to 5; turning obsolete only adds the -40.
util::Status MaterialStockMove::Finish(database::Tx& tx) const {
  if (!stocked_) return {};
  auto after = read(tx, organizationID_, materialID_);
  if (!after) return util::Unexpected(after.error());
  if (after->counted == before_.counted &&
      after->category == before_.category) {
    return {};
  }
  std::vector<TallyChange> changes;
  if (before_.counted) {
    changes.emplace_back(organizationID_, before_.category, -onHand_);
  }
  if (after->counted) {
    changes.emplace_back(organizationID_, after->category, onHand_);
  }
  // Moving from category 5 to 3 lists 5 first, so the two are swapped into ascending order.
  if (changes.size() == 2 &&
      std::get<1>(changes[0]) > std::get<1>(changes[1])) {
    std::swap(changes[0], changes[1]);
  }
  return AddToTallies(tx, changes);
}

util::Result<MaterialStockMove::Counted> MaterialStockMove::read(
    database::Tx& tx, int64_t organizationID, int64_t materialID) {
  auto row = tx.QueryRow(
      "SELECT IFNULL(category_id, 0), status <> 'obsolete' FROM materials "
      "WHERE organization_id = ? AND id = ? FOR UPDATE",
      organizationID, materialID);
  // A material that no longer exists counts nowhere, so Finish then only subtracts.
  if (!row && row.error().Is(database::ErrNoRows)) return Counted{};
  if (!row) return util::Unexpected(row.error());
  Counted counted;
  if (auto scanned = row->Scan(counted.category, counted.counted); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return counted;
}

}  // namespace repository
