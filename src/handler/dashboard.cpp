#include "service/dashboard.h"

#include <cstdint>
#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "response/response.h"

namespace handler {

void Handler::GetDashboard(http::Context& c) {
  // Days are the caller's calendar days; without an offset, UTC's.
  int utc_offset = 0;
  if (std::optional<std::string> text = c.Query("utc_offset")) {
    std::optional<int64_t> minutes = ParseInt64(*text);
    if (!minutes || *minutes < service::kMinUtcOffsetMinutes ||
        *minutes > service::kMaxUtcOffsetMinutes) {
      response::BadRequest(
          c, "utc_offset must be whole minutes east of UTC, from -720 to 840");
      return;
    }
    utc_offset = static_cast<int>(*minutes);
  }
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto dashboard =
      dashboard_service_.GetDashboard(*organization_id, utc_offset);
  if (!dashboard) {
    response::InternalError(c, dashboard.error().text());
    return;
  }
  response::Success(c, *dashboard);
}

}  // namespace handler
