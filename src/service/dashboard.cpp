/*
 * Gathers an organization's stock counts, category stock and daily movements into one record,
 * stopping at the first failed read. Days follow the caller's clock: an instant is shifted by the
 * UTC offset and then divided into whole days, and LastDays and movementsPerDay share this
 * arithmetic so that their day numbers agree. The list of days is laid out first and then filled
 * from one of two sources, so either source gives the same days in the same order.
 */
#include "service/dashboard.h"

#include <fmt/format.h>

#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "repository/ledger_tally.h"

namespace service {
namespace {

constexpr int64_t kMicrosPerMinute = 60 * int64_t{1000000};
constexpr int64_t kMicrosPerDay = 24 * 60 * kMicrosPerMinute;

// Floor division, so that instants before 1970 fall on the right day.
int64_t DayNumber(int64_t micros) {
  int64_t day = micros / kMicrosPerDay;
  // Division truncates toward zero, so -1 microsecond gives day 0 with a negative remainder;
  // taking one off puts it on day -1.
  return micros % kMicrosPerDay < 0 ? day - 1 : day;
}

}  // namespace

DayWindow LastDays(util::Time now, int utcOffsetMinutes, int days) {
  const int64_t offset = utcOffsetMinutes * kMicrosPerMinute;
  const int64_t today = DayNumber(now.UnixMicros() + offset);
  DayWindow window;
  // Subtracting the offset turns local midnight back into a real instant. At 17:00 UTC on the 8th
  // with an offset of 480 minutes the local day is already the 9th, and a one-day window begins at
  // 16:00 UTC on the 8th.
  window.Since =
      util::Time::FromUnixMicros((today - days + 1) * kMicrosPerDay - offset);
  for (int64_t day = today - days + 1; day <= today; ++day) {
    // The day number already counts in local days, so the offset must not be applied again here.
    util::CivilTime civil =
        util::Time::FromUnixMicros(day * kMicrosPerDay).Civil();
    window.Days.push_back(
        fmt::format("{:04}-{:02}-{:02}", civil.year, civil.month, civil.day));
  }
  return window;
}

util::Result<model::Dashboard> DashboardService::GetDashboard(
    int64_t organizationID, int utcOffsetMinutes) {
  model::Dashboard dashboard;
  auto materials = repository_.CountActiveMaterials(organizationID);
  if (!materials) return util::Unexpected(materials.error());
  dashboard.MaterialCount = *materials;

  auto low = stock_.CountWarningStock(organizationID);
  if (!low) return util::Unexpected(low.error());
  dashboard.LowStockCount = *low;

  auto categories = repository_.StockByMajorCategory(organizationID);
  if (!categories) return util::Unexpected(categories.error());
  dashboard.StockByCategory = std::move(*categories);

  auto moved = movementsPerDay(organizationID, utcOffsetMinutes);
  if (!moved) return util::Unexpected(moved.error());
  dashboard.DailyMovements = std::move(*moved);
  return dashboard;
}

util::Result<std::vector<model::DailyMovement>>
DashboardService::movementsPerDay(int64_t organizationID,
                                  int utcOffsetMinutes) {
  DayWindow window =
      LastDays(util::Time::Now(), utcOffsetMinutes, kDashboardDays);
  const int64_t offset = utcOffsetMinutes * kMicrosPerMinute;
  // Since is a local midnight, so adding the offset back gives a whole number of days: the number
  // of days[0].
  const int64_t first_day = DayNumber(window.Since.UnixMicros() + offset);
  std::vector<model::DailyMovement> days;
  for (std::string& day : window.Days) {
    days.push_back(model::DailyMovement{.Day = std::move(day)});
  }
  // Movements stamped after today (a clock ahead of ours) fall outside.
  auto add = [&](int64_t day, int64_t inbound, int64_t outbound) {
    const int64_t index = day - first_day;
    if (index < 0 || index >= std::ssize(days)) return;
    days[size_t(index)].Inbound += inbound;
    days[size_t(index)].Outbound += outbound;
  };

  // A clock whose days start on a quarter hour reads the ledger's quarter
  // tallies; any other reads the logs.
  if (offset % repository::kMicrosPerQuarter == 0) {
    auto quarters = repository_.MovementsPerQuarter(
        organizationID, repository::StockLogQuarter(window.Since));
    if (!quarters) return util::Unexpected(quarters.error());
    for (const repository::QuarterMovement& q : *quarters) {
      add(DayNumber(q.Quarter * repository::kMicrosPerQuarter + offset),
          q.Inbound, q.Outbound);
    }
    return days;
  }
  auto logged = repository_.MovementsPerDay(organizationID, window.Since,
                                            utcOffsetMinutes);
  if (!logged) return util::Unexpected(logged.error());
  // The keys are views into the Day strings of days, so that vector must not grow or lose its
  // strings while the map is in use.
  std::unordered_map<std::string_view, int64_t> day_numbers;
  for (size_t i = 0; i < days.size(); ++i) {
    day_numbers[days[i].Day] = first_day + int64_t(i);
  }
  for (const model::DailyMovement& day : *logged) {
    auto found = day_numbers.find(day.Day);
    if (found != day_numbers.end()) {
      add(found->second, day.Inbound, day.Outbound);
    }
  }
  return days;
}

}  // namespace service
