#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/pool.h"
#include "model/dashboard.h"
#include "repository/dashboard.h"
#include "repository/stock_query.h"
#include "util/error.h"
#include "util/time.h"

namespace service {

// How many calendar days the movement figures cover, today included.
inline constexpr int kDashboardDays = 30;
// Offsets of the clocks in use, in minutes east of UTC.
inline constexpr int kMinUtcOffsetMinutes = -12 * 60;
inline constexpr int kMaxUtcOffsetMinutes = 14 * 60;

// The `days` calendar days up to and including the day of `now` on a clock
// `utcOffsetMinutes` east of UTC, oldest first, and the instant the first of
// them began.
struct DayWindow {
  util::Time Since;
  std::vector<std::string> Days;  // "2026-10-08"
};
DayWindow LastDays(util::Time now, int utcOffsetMinutes, int days);

// The organization's figures at a glance, read in four statements whatever
// the size of its catalogue and ledger.
class DashboardService {
 public:
  explicit DashboardService(database::Pool& db) : repository_(db), stock_(db) {}

  // Movements per calendar day of the caller's clock, `utcOffsetMinutes`
  // east of UTC (kMinUtcOffsetMinutes..kMaxUtcOffsetMinutes), for the last
  // kDashboardDays days; days without movements count zero.
  util::Result<model::Dashboard> GetDashboard(int64_t organizationID,
                                              int utcOffsetMinutes);

 private:
  util::Result<std::vector<model::DailyMovement>> movementsPerDay(
      int64_t organizationID, int utcOffsetMinutes);

  repository::DashboardRepo repository_;
  repository::StockQueryRepo stock_;
};

}  // namespace service
