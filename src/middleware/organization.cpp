/*
 * Settles which organization a request acts in. The header is parsed first, then the access
 * service checks the user against that id. Only when both succeed is the id stored and next
 * called.
 */
#include "middleware/organization.h"

#include <charconv>
#include <string>

#include "response/response.h"

namespace middleware {

std::optional<int64_t> ParseOrganizationID(std::string_view value) {
  if (value.empty() ||
      value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int64_t id = 0;
  auto [end, ec] =
      std::from_chars(value.data(), value.data() + value.size(), id);
  // A value beyond int64 sets ec: 9223372036854775807 is accepted and one more is refused. "007"
  // gives 7, "0" is refused.
  if (ec != std::errc() || end != value.data() + value.size() || id <= 0) {
    return std::nullopt;
  }
  return id;
}

http::Middleware OrganizationMiddleware(
    service::OrganizationAccessService& access) {
  auto check = [&access](http::Context& c, const http::Next& next) {
    std::optional<int64_t> id =
        ParseOrganizationID(c.RequestHeader("X-Organization-ID"));
    if (!id) {
      response::BadRequest(
          c, "请选择有效的公司（X-Organization-ID 必须为正整数）");
      return;
    }
    // The user id reads as 0 if none was stored, so authentication has to run earlier in the
    // chain.
    if (auto allowed = access.Validate(GetCurrentUserID(c), *id); !allowed) {
      if (allowed.error().Is(service::ErrOrganizationInaccessible)) {
        response::Forbidden(c, allowed.error().text());
      } else {
        response::InternalError(c, "公司访问校验失败", allowed.error());
      }
      return;
    }
    c.Set(kOrganizationIDKey, *id);
    next();
  };
  return http::Middleware(std::string(kOrganizationMiddlewareName), check);
}

}  // namespace middleware
