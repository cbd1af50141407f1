#pragma once

// Who is signed in. AuthMiddleware checks the bearer token and loads the
// user's enabled roles from the database on every request (the roles in the
// token may be stale); AdminOnly admits super administrators.
//
//   group.Use(middleware::AuthMiddleware(auth_service, access_service));
//   group.POST("", CreateUnit, {middleware::AdminOnly()});

#include <string_view>

#include "http/context.h"
#include "middleware/context_values.h"
#include "service/auth.h"
#include "service/organization_access.h"

namespace middleware {

// What precedes the token in the Authorization header.
inline constexpr std::string_view kBearerPrefix = "Bearer ";

// The Authorization header with the "Bearer " prefix removed when present.
std::string_view BearerToken(const http::Context& c);

// The names the route table lists them under.
inline constexpr std::string_view kAuthMiddlewareName = "AuthMiddleware";
inline constexpr std::string_view kAdminOnlyName = "AdminOnly";

// Leaves user_id, username and roles in the context. The services must
// outlive the router.
http::Middleware AuthMiddleware(service::AuthService& auth,
                                service::OrganizationAccessService& access);
http::Middleware AdminOnly();

}  // namespace middleware
