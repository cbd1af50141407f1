/*
 * Turns a bearer token into an identity in the request context and gates routes on it.
 * AuthMiddleware's handler validates the token, loads the current roles and stores id, name and
 * roles before it calls next. AdminOnly's handler reads those roles, so it has to run later in the
 * chain. A refused request gets its response here and next is not called.
 */
#include "middleware/auth.h"

#include <string>

#include "model/identity.h"
#include "response/response.h"
#include "service/errors.h"

namespace middleware {

std::string_view BearerToken(const http::Context& c) {
  std::string_view token = c.RequestHeader("Authorization");
  if (token.starts_with(kBearerPrefix))
    token.remove_prefix(kBearerPrefix.size());
  return token;
}

http::Middleware AuthMiddleware(service::AuthService& auth,
                                service::OrganizationAccessService& access) {
  auto authenticate = [&auth, &access](http::Context& c,
                                       const http::Next& next) {
    std::string_view header = c.RequestHeader("Authorization");
    if (header.empty()) {
      response::Unauthorized(c, "missing authorization header");
      return;
    }
    // The match is case-sensitive, so "bearer abc" is refused, while "Bearer " with nothing after
    // it hands ValidateToken an empty token.
    if (!header.starts_with(kBearerPrefix)) {
      response::Unauthorized(c, "invalid authorization format");
      return;
    }
    auto claims = auth.ValidateToken(header.substr(kBearerPrefix.size()));
    if (!claims) {
      response::Unauthorized(c, "invalid or expired token");
      return;
    }
    auto roles = access.EffectiveRoles(claims->UserID);
    if (!roles) {
      // A token can still validate after its user is gone, so that case is answered as
      // unauthorized; other failures are reported as internal errors.
      if (roles.error().Is(service::ErrNotFound)) {
        response::Unauthorized(c, "用户不存在或已被删除");
      } else {
        response::InternalError(c, "用户权限加载失败", roles.error());
      }
      return;
    }
    c.Set(kUserIDKey, claims->UserID);
    c.Set(kUsernameKey, std::move(claims->Username));
    c.Set(kRolesKey, std::move(*roles));
    next();
  };
  return http::Middleware(std::string(kAuthMiddlewareName), authenticate);
}

http::Middleware AdminOnly() {
  auto admit = [](http::Context& c, const http::Next& next) {
    const http::ContextValue* roles = c.Get(kRolesKey);
    // A missing value means no roles were stored for this request, which is distinct from a stored
    // list that lacks the role.
    if (!roles) {
      response::Unauthorized(c, "unauthorized");
      return;
    }
    if (!hasRole(roles, model::kSuperAdminRole)) {
      response::Forbidden(c, "admin access required");
      return;
    }
    next();
  };
  return http::Middleware(std::string(kAdminOnlyName), admit);
}

}  // namespace middleware
