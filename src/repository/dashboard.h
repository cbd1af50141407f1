#pragma once

#include <cstdint>
#include <vector>

#include "database/pool.h"
#include "model/dashboard.h"
#include "util/error.h"
#include "util/time.h"

namespace repository {

// Quantities logged within one quarter hour of UTC (see StockLogQuarter).
struct QuarterMovement {
  int64_t Quarter = 0;
  int64_t Inbound = 0;
  int64_t Outbound = 0;
};

// The dashboard's figures that no list answers, one statement each, on the
// pool, filtered by the organization.
class DashboardRepo {
 public:
  explicit DashboardRepo(database::Pool& db) : db_(db) {}

  util::Result<int64_t> CountActiveMaterials(int64_t organizationID);
  // Sum of the balance rows of materials that are not obsolete, per major
  // category: the parent of the material's category, or the category itself
  // when it is top-level. Largest total first.
  util::Result<std::vector<model::CategoryStock>> StockByMajorCategory(
      int64_t organizationID);
  // Quantities logged from the quarter `sinceQuarter` on, per quarter hour,
  // from the ledger's tallies; quarters without movements are left out.
  util::Result<std::vector<QuarterMovement>> MovementsPerQuarter(
      int64_t organizationID, int64_t sinceQuarter);
  // Quantities logged from `since` on, per calendar day of a clock
  // `utcOffsetMinutes` east of UTC, from the logs themselves (for clocks
  // whose days do not start on a quarter hour); days without movements are
  // left out.
  util::Result<std::vector<model::DailyMovement>> MovementsPerDay(
      int64_t organizationID, util::Time since, int utcOffsetMinutes);

 private:
  database::Pool& db_;
};

}  // namespace repository
