/*
 * Signs users in and out and returns the signed-in user. Login works together with the rate
 * limiter's state per client address: it checks for a lock, counts a failure and clears the count
 * on success. The other two rely on what the middleware reads from the request, the bearer token
 * and the user id.
 */
#include "middleware/auth.h"

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "middleware/rate_limiter.h"
#include "model/auth.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::Login() {
  return {.operation = "Login",
          .summary = "Sign in",
          .description =
              "Answers a session token and the user, with the "
              "organizations the user belongs to. Five failures "
              "from one address within 15 minutes lock it out "
              "(429) until then.",
          .body = JsonBody<model::LoginRequest>(),
          .answer = Data<model::LoginResponse>(),
          .errors = {401}};
}

void Handler::Login(http::Context& c) {
  // The group's throttle passed, but failures from parallel requests may
  // have locked the client since.
  if (middleware::RefuseIfRateLimited(c)) return;
  model::LoginRequest request;
  // A body that does not bind returns before RecordFailedAttempt, so it does not count towards the
  // lock.
  if (!bind(c, request)) return;
  auto login = auth_service_.Login(request.Username, request.Password);
  if (!login) {
    // Any login error counts, and the fixed text does not reveal whether the name or the password
    // was wrong.
    middleware::RecordFailedAttempt(c.client_ip());
    response::Unauthorized(c, "invalid username or password");
    return;
  }
  // Four failures followed by a success leave the address with a fresh count.
  middleware::ResetAttempts(c.client_ip());
  response::Success(c, *login);
}

RouteDoc docs::Logout() {
  return {.operation = "Logout",
          .summary = "Sign out: the token is refused from now on",
          .answer = NoData()};
}

void Handler::Logout(http::Context& c) {
  // A failure must be reported, because the token may then still be accepted.
  if (util::Status revoked =
          auth_service_.RevokeSession(middleware::BearerToken(c));
      !revoked) {
    response::InternalError(c, "session revocation failed", revoked.error());
    return;
  }
  response::SuccessWithMessage(c, "logout successful");
}

RouteDoc docs::GetCurrentUser() {
  return {.operation = "GetCurrentUser",
          .summary = "The signed-in user",
          .answer = Data<model::User>(),
          .errors = {404}};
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
