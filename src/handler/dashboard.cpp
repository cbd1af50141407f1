/*
 * Answers the dashboard endpoint and describes its one query parameter for the API description.
 * The handler settles the day offset first, then the organization, and then asks
 * dashboard_service_ for the figures, so a bad offset is refused before the service is called.
 */
#include "service/dashboard.h"

#include <cstdint>
#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::GetDashboard() {
  // The bounds are the constants the handler checks against, and the fallback "0" must match its
  // initial utc_offset.
  return {.operation = "GetDashboard",
          .summary = "The organization's figures at a glance",
          .query = {{.name = "utc_offset",
                     .description = "The caller's clock as whole minutes "
                                    "east of UTC; days are its calendar days",
                     .type = QueryParameter::Type::kInteger,
                     .minimum = service::kMinUtcOffsetMinutes,
                     .maximum = service::kMaxUtcOffsetMinutes,
                     .fallback = "0"}},
          .answer = Data<model::Dashboard>()};
}

void Handler::GetDashboard(http::Context& c) {
  // Days are the caller's calendar days; without an offset, UTC's.
  int utc_offset = 0;
  if (std::optional<std::string> text = c.Query("utc_offset")) {
    std::optional<int64_t> minutes = ParseInt64(*text);
    // Both bounds are accepted. The message spells them out as literals, so it has to change
    // together with the constants.
    if (!minutes || *minutes < service::kMinUtcOffsetMinutes ||
        *minutes > service::kMaxUtcOffsetMinutes) {
      response::BadRequest(
          c, "utc_offset must be whole minutes east of UTC, from -720 to 840");
      return;
    }
    // The range check above makes this narrowing lossless.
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
