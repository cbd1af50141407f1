#pragma once

// The organization a request acts in, named by the X-Organization-ID header
// and checked against the signed-in user's rights on every request. Runs
// after AuthMiddleware.
//
//   group.Use(middleware::AuthMiddleware(auth_service, access_service));
//   group.Use(middleware::OrganizationMiddleware(access_service));

#include <cstdint>
#include <optional>
#include <string_view>

#include "http/context.h"
#include "middleware/context_values.h"
#include "service/organization_access.h"

namespace middleware {

// The name the route table lists it under.
inline constexpr std::string_view kOrganizationMiddlewareName =
    "OrganizationMiddleware";

// Leaves organization_id in the context. The service must outlive the
// router.
http::Middleware OrganizationMiddleware(
    service::OrganizationAccessService& access);

// The header value as an organization id: ASCII digits only (no sign, no
// other digits), within int64 and above zero; leading zeros are allowed.
std::optional<int64_t> ParseOrganizationID(std::string_view value);

}  // namespace middleware
