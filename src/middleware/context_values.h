#pragma once

// What the middleware leaves in the request context, and how handlers and
// later middleware read it. Every accessor tolerates an absent value.
//
//   int64_t user_id = middleware::GetCurrentUserID(c);
//   if (!middleware::IsSuperAdmin(c)) ...

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"

namespace middleware {

inline constexpr char kUserIDKey[] = "user_id";                  // int64_t
inline constexpr char kUsernameKey[] = "username";               // std::string
inline constexpr char kRolesKey[] = "roles";                     // role codes
inline constexpr char kOrganizationIDKey[] = "organization_id";  // int64_t

// 0 when absent.
int64_t GetCurrentUserID(const http::Context& c);
// Empty when absent.
std::string GetCurrentUsername(const http::Context& c);
// Empty when absent.
std::vector<std::string> GetCurrentRoles(const http::Context& c);
bool IsSuperAdmin(const http::Context& c);
// True when `value` is a list of role codes holding `role` exactly.
bool hasRole(const http::ContextValue* value, std::string_view role);
// 0 when absent.
int64_t GetCurrentOrganizationID(const http::Context& c);

}  // namespace middleware
