#include "middleware/auth.h"

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "middleware/rate_limiter.h"
#include "model/auth.h"
#include "response/response.h"

namespace handler {

void Handler::Login(http::Context& c) {
  // The group's throttle passed, but failures from parallel requests may
  // have locked the client since.
  if (middleware::RefuseIfRateLimited(c)) return;
  model::LoginRequest request;
  if (!bind(c, request)) return;
  auto login = auth_service_.Login(request.Username, request.Password);
  if (!login) {
    middleware::RecordFailedAttempt(c.client_ip());
    response::Unauthorized(c, "invalid username or password");
    return;
  }
  middleware::ResetAttempts(c.client_ip());
  response::Success(c, *login);
}

void Handler::Logout(http::Context& c) {
  if (util::Status revoked =
          auth_service_.RevokeSession(middleware::BearerToken(c));
      !revoked) {
    response::InternalError(c, "session revocation failed", revoked.error());
    return;
  }
  response::SuccessWithMessage(c, "logout successful");
}

void Handler::GetCurrentUser(http::Context& c) {
  auto user = auth_service_.GetUserByID(middleware::GetCurrentUserID(c));
  if (!user) {
    response::NotFound(c, "user not found");
    return;
  }
  response::Success(c, *user);
}

}  // namespace handler
