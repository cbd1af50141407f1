/*
 * Lists, creates, changes and deletes users through user_service_. The three changing handlers
 * pass service errors to AnswerUserError, which uses roleErrorText to choose between a 400 with a
 * helpful text and a 500. Create and update also record the current user in the request as the
 * actor, while delete compares that user with the target.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "middleware/context_values.h"
#include "model/user_request.h"
#include "response/response.h"
#include "service/errors.h"

namespace handler {
namespace {

// The client's text for the errors of user administration it can act on;
// empty for every other error.
std::string roleErrorText(const util::Error& err) {
  if (err.Is(service::ErrInvalidRoles)) {
    return "所选角色无效或已被停用，请重新选择";
  }
  if (err.Is(service::ErrLastSuperAdmin)) {
    return "不能移除最后一个超级管理员";
  }
  // The service's own text is passed on here, unlike the two fixed texts above.
  if (err.Is(service::ErrInvalidOrganizations)) return err.text();
  return "";
}

void AnswerUserError(http::Context& c, const util::Error& err) {
  // An empty text is the signal for an error the client cannot act on, so a new case in
  // roleErrorText must return a non-empty text to be answered with 400.
  if (std::string text = roleErrorText(err); !text.empty()) {
    response::BadRequest(c, text);
  } else {
    response::InternalError(c, err.text());
  }
}

std::optional<int64_t> userID(http::Context& c) {
  return parseIDParam(c, "id", "invalid user id");
}

}  // namespace

RouteDoc docs::ListUsers() {
  return {.operation = "ListUsers",
          .summary = "Users",
          .query = SortedPagingParameters(
              service::kUserSortColumns,
              {{.name = "search", .description = "Part of a user name"}}),
          .answer = Page<model::User>()};
}

void Handler::ListUsers(http::Context& c) {
  auto order = parseListOrder(c, service::kUserSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto page = user_service_.ListUsers(c.Query("search").value_or(""),
                                      paging.limit, paging.offset, *order);
  if (!page) {
    response::InternalError(c, page.error().text());
    return;
  }
  // The users are moved out of the page while the total is a separate member, so page->users must
  // not be used afterwards.
  response::PaginatedSuccess(c, std::move(page->users), paging.limit,
                             paging.offset, page->total);
}

RouteDoc docs::CreateUser() {
  return {.operation = "CreateUser",
          .summary = "Create a user",
          .body = JsonBody<model::CreateUserRequest>(),
          .answer = Data<model::User>(201)};
}

void Handler::CreateUser(http::Context& c) {
  model::CreateUserRequest request;
  if (!bind(c, request)) return;
  // Set after bind so that the actor comes from the request's context and not from the body.
  // RoleIDs is dereferenced below without a test, so it must hold a value once bind has succeeded.
  request.ActorUserID = middleware::GetCurrentUserID(c);
  auto user =
      user_service_.CreateUser(request.Username, request.Password,
                               request.Description, *request.RoleIDs, request);
  if (!user) {
    AnswerUserError(c, user.error());
    return;
  }
  response::Created(c, "user created successfully", *user);
}

// The rule for an empty password is not applied in the handler, which passes the password on as it
// came; the same goes for absent organization fields, which travel inside the request.
RouteDoc docs::UpdateUser() {
  return {.operation = "UpdateUser",
          .summary =
              "Change a user's roles, description, password or "
              "organizations",
          .description =
              "An empty password keeps the stored one; absent "
              "organization fields keep the assignment.",
          .body = JsonBody<model::UpdateUserRequest>(),
          .answer = NoData()};
}

void Handler::UpdateUser(http::Context& c) {
  auto id = userID(c);
  if (!id) return;
  model::UpdateUserRequest request;
  if (!bind(c, request)) return;
  // As in CreateUser, this has to follow bind, and RoleIDs must be set by then.
  request.ActorUserID = middleware::GetCurrentUserID(c);
  if (auto updated =
          user_service_.UpdateUser(*id, request.Description, *request.RoleIDs,
                                   request.Password, request);
      !updated) {
    AnswerUserError(c, updated.error());
    return;
  }
  response::SuccessWithMessage(c, "user updated successfully");
}

RouteDoc docs::DeleteUser() {
  return {.operation = "DeleteUser",
          .summary =
              "Delete a user (not oneself, not the last super "
              "administrator)",
          .answer = NoData()};
}

void Handler::DeleteUser(http::Context& c) {
  auto id = userID(c);
  if (!id) return;
  // Compared before the service is called, since DeleteUser is given just the target id and cannot
  // know who asks: user 7 deleting id 7 gets 400 here. The last super administrator is refused by
  // the service instead, through ErrLastSuperAdmin.
  if (*id == middleware::GetCurrentUserID(c)) {
    response::BadRequest(c, "cannot delete yourself");
    return;
  }
  if (auto deleted = user_service_.DeleteUser(*id); !deleted) {
    AnswerUserError(c, deleted.error());
    return;
  }
  response::SuccessWithMessage(c, "user deleted successfully");
}

}  // namespace handler
