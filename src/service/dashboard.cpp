#include "service/dashboard.h"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>

namespace service {
namespace {

constexpr int64_t kMicrosPerMinute = 60 * int64_t{1000000};
constexpr int64_t kMicrosPerDay = 24 * 60 * kMicrosPerMinute;

// Floor division, so that instants before 1970 fall on the right day.
int64_t DayNumber(int64_t micros) {
  int64_t day = micros / kMicrosPerDay;
  return micros % kMicrosPerDay < 0 ? day - 1 : day;
}

}  // namespace

DayWindow LastDays(util::Time now, int utcOffsetMinutes, int days) {
  const int64_t offset = utcOffsetMinutes * kMicrosPerMinute;
  const int64_t today = DayNumber(now.UnixMicros() + offset);
  DayWindow window;
  window.Since =
      util::Time::FromUnixMicros((today - days + 1) * kMicrosPerDay - offset);
  for (int64_t day = today - days + 1; day <= today; ++day) {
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

  DayWindow window =
      LastDays(util::Time::Now(), utcOffsetMinutes, kDashboardDays);
  auto logged = repository_.MovementsPerDay(organizationID, window.Since,
                                            utcOffsetMinutes);
  if (!logged) return util::Unexpected(logged.error());
  // Logs stamped after today (a clock ahead of ours) fall outside the days.
  std::unordered_map<std::string, model::DailyMovement> by_day;
  for (model::DailyMovement& day : *logged) {
    by_day[day.Day] = std::move(day);
  }
  for (std::string& day : window.Days) {
    auto found = by_day.find(day);
    dashboard.DailyMovements.push_back(
        found != by_day.end() ? std::move(found->second)
                              : model::DailyMovement{.Day = std::move(day)});
  }
  return dashboard;
}

}  // namespace service
