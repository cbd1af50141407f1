/*
 * Reads typed values back out of the request context. The getters go through ValueOf and turn its
 * null into 0 or an empty result. The role checks share hasRole, which takes the raw context
 * value.
 */
#include "middleware/context_values.h"

#include <algorithm>
#include <variant>

#include "model/identity.h"

namespace middleware {
namespace {

// T must be exactly the stored type: asking for int64_t where a string is held gives null, not an
// exception.
template <typename T>
const T* ValueOf(const http::Context& c, std::string_view key) {
  const http::ContextValue* value = c.Get(key);
  return value ? std::get_if<T>(value) : nullptr;
}

}  // namespace

int64_t GetCurrentUserID(const http::Context& c) {
  const int64_t* id = ValueOf<int64_t>(c, kUserIDKey);
  return id ? *id : 0;
}

std::string GetCurrentUsername(const http::Context& c) {
  const std::string* name = ValueOf<std::string>(c, kUsernameKey);
  return name ? *name : std::string();
}

std::vector<std::string> GetCurrentRoles(const http::Context& c) {
  const auto* roles = ValueOf<std::vector<std::string>>(c, kRolesKey);
  return roles ? *roles : std::vector<std::string>();
}

bool IsSuperAdmin(const http::Context& c) {
  return hasRole(c.Get(kRolesKey), model::kSuperAdminRole);
}

// A null value or one of another type counts as holding no role, so the check then denies.
bool hasRole(const http::ContextValue* value, std::string_view role) {
  const auto* roles =
      value ? std::get_if<std::vector<std::string>>(value) : nullptr;
  return roles && std::ranges::find(*roles, role) != roles->end();
}

int64_t GetCurrentOrganizationID(const http::Context& c) {
  const int64_t* id = ValueOf<int64_t>(c, kOrganizationIDKey);
  return id ? *id : 0;
}

}  // namespace middleware
