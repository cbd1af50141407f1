/*
 * Handles material requests from creation through listing to cancelling, approving or rejecting
 * them. Each handler takes the user from the middleware and the organization from the request,
 * calls application_service_ once and maps its errors to statuses. Creation goes through
 * CreateIdempotently, and both lists share their filters and AnswerPage. The listing of all
 * requests, approval and rejection call RequireAdmin themselves and must return when it says no.
 */
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/idempotent_creation.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "middleware/context_values.h"
#include "model/application.h"
#include "model/inventory.h"
#include "response/response.h"

namespace handler {
namespace {

// Gives the id, or nothing when the path holds no valid one. Callers then return without writing,
// relying on parseIDParam to have answered with the text given here.
std::optional<int64_t> ApplicationID(http::Context& c) {
  return parseIDParam(c, "id", "invalid application id");
}

// The names come from the model constants, so the text follows a change to them. The list is only
// descriptive: ListFilter passes on whatever status the client sends.
QueryParameter StatusFilter() {
  return {.name = "status",
          .description = fmt::format(
              "{}, {}, {} or {}; every status when absent",
              model::kApplicationPending, model::kApplicationApproved,
              model::kApplicationRejected, model::kApplicationCancelled)};
}

QueryParameter NumberFilter() {
  return {.name = "no",
          .description =
              "Only the request with exactly this number, such as "
              "AP-00000042"};
}

// The list filters both lists take from the query.
service::ApplicationFilter ListFilter(http::Context& c) {
  // An absent parameter becomes an empty string, which stands for no filter.
  return {.status = c.Query("status").value_or(""),
          .number = c.Query("no").value_or("")};
}

// The handler's own check: the group admits every member.
bool RequireAdmin(http::Context& c) {
  // On false the refusal is already written, so a caller has to return at once and write nothing
  // more. Routes using this list 401 among their errors.
  if (middleware::IsSuperAdmin(c)) return true;
  response::Unauthorized(c, "admin only");
  return false;
}

}  // namespace

RouteDoc docs::CreateApplication() {
  return {.operation = "CreateApplication",
          .summary = "Request materials",
          .body = OrderLinesBody<model::CreateApplicationRequest>(),
          .idempotency_key = true,
          .answer = Data<model::MaterialApplication>(201)};
}

void Handler::CreateApplication(http::Context& c) {
  // The applicant comes from the session and not from the body, so a request cannot be filed in
  // another user's name.
  int64_t user_id = middleware::GetCurrentUserID(c);
  model::CreateApplicationRequest request;
  if (!bindLines(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // Takes two callbacks: the first creates the application, the second answers an error of the
  // creation. Both capture locals by reference, so they must not be kept beyond this call. The 201
  // has to agree with the route's documented answer.
  CreateIdempotently<model::MaterialApplication>(
      c, idempotency_keys_, *organization_id, 201,
      "application created successfully",
      [&](service::IdempotentCreation<model::MaterialApplication>* idempotent) {
        // The pointer is handed on unchanged, so the service takes part in the idempotent creation
        // instead of the handler recording it afterwards.
        return application_service_.Create(*organization_id, user_id, request,
                                           idempotent);
      },
      [&](const util::Error& err) {
        // An unknown or obsolete material is a mistake in the request, hence 400; other errors are
        // treated as the server's own.
        if (err.Is(service::ErrMaterialNotFound) ||
            err.Is(service::ErrMaterialObsolete)) {
          response::BadRequest(c, err.text());
        } else {
          response::InternalError(c, err.text());
        }
      });
}

RouteDoc docs::ListMyApplications() {
  return {.operation = "ListMyApplications",
          .summary = "The caller's requests, newest first",
          .query = SortedPagingParameters(service::kApplicationSortColumns,
                                          {StatusFilter(), NumberFilter()}),
          .answer = Page<model::MaterialApplication>()};
}

void Handler::ListMyApplications(http::Context& c) {
  // Checked first, so an unknown sort order ends the request before any service call.
  auto order = parseListOrder(c, service::kApplicationSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  int64_t user_id = middleware::GetCurrentUserID(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // The service's result goes in unchecked; its error, if any, is left to AnswerPage.
  AnswerPage(
      c,
      application_service_.ListByUser(*organization_id, user_id, ListFilter(c),
                                      paging.limit, paging.offset, *order),
      paging);
}

RouteDoc docs::ListApplications() {
  return {.operation = "ListApplications",
          .summary =
              "Every request of the organization (super "
              "administrators)",
          .query = SortedPagingParameters(service::kApplicationSortColumns,
                                          {StatusFilter(), NumberFilter()}),
          .answer = Page<model::MaterialApplication>(),
          .errors = {401}};
}

void Handler::ListApplications(http::Context& c) {
  // Comes before everything else, so a member who is no administrator gets the refusal even when
  // the query is also wrong.
  if (!RequireAdmin(c)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order = parseListOrder(c, service::kApplicationSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  AnswerPage(c,
             application_service_.ListAll(*organization_id, ListFilter(c),
                                          paging.limit, paging.offset, *order),
             paging);
}

RouteDoc docs::CancelApplication() {
  return {.operation = "CancelApplication",
          .summary = "Cancel one's own pending request",
          .answer = NoData(),
          .errors = {404}};
}

void Handler::CancelApplication(http::Context& c) {
  auto id = ApplicationID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  int64_t user_id = middleware::GetCurrentUserID(c);
  // The user id goes along so that the service can refuse to cancel someone else's request. That
  // refusal and the one for a request past cancelling are both 400, told apart by their texts.
  if (auto cancelled =
          application_service_.Cancel(*organization_id, *id, user_id);
      !cancelled) {
    const util::Error& err = cancelled.error();
    if (err.Is(service::ErrApplicationNotFound)) {
      response::NotFound(c, "application not found");
    } else if (err.Is(service::ErrCannotCancelOthers) ||
               err.Is(service::ErrCannotCancelApplication)) {
      response::BadRequest(c, err.text());
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::SuccessWithMessage(c, "application cancelled successfully");
}

RouteDoc docs::ApproveApplication() {
  // The body is described by hand instead of through JsonBody because it has to be marked
  // optional.
  return {
      .operation = "ApproveApplication",
      .summary = "Approve a pending request (super administrators)",
      .description =
          "With auto_outbound the goods are issued in the "
          "same transaction, as an outbound order.",
      .body = {.record = &json::TypeInfoOf<model::ApproveApplicationRequest>(),
               .optional = true},
      .answer = NoData(),
      .errors = {400, 401, 404, 409}};
}

void Handler::ApproveApplication(http::Context& c) {
  auto id = ApplicationID(c);
  if (!id) return;
  if (!RequireAdmin(c)) return;
  // The body is optional and a body that does not decode means no issue.
  model::ApproveApplicationRequest request;
  // The flag is reset in case decoding set it before failing: a body that breaks off after the
  // flag must not issue goods.
  if (!json::Decode(c.body(), request)) request.AutoOutbound = false;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  int64_t approver_id = middleware::GetCurrentUserID(c);
  // Approval and issue are one call, so too little stock fails the approval too, and the request
  // can be approved again later.
  if (auto approved = application_service_.Approve(
          *organization_id, *id, approver_id, request.AutoOutbound);
      !approved) {
    const util::Error& err = approved.error();
    if (err.Is(service::ErrApplicationNotFound)) {
      response::NotFound(c, "application not found");
    } else if (err.Is(service::ErrApplicationNotPending)) {
      response::BadRequest(c, "application is not pending");
    } else if (err.Is(service::ErrInsufficientStock)) {
      // The text says that stock is insufficient and reaches the client as it stands.
      response::BadRequest(c, "库存不足");
    } else if (err.Is(service::ErrInventoryScopeUnavailable)) {
      response::Error(c, 409, err.text());
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::SuccessWithMessage(c, "application approved successfully");
}

RouteDoc docs::RejectApplication() {
  return {.operation = "RejectApplication",
          .summary = "Reject a pending request (super administrators)",
          .body = JsonBody<model::RejectApplicationRequest>(),
          .answer = NoData(),
          .errors = {401, 404}};
}

void Handler::RejectApplication(http::Context& c) {
  auto id = ApplicationID(c);
  if (!id) return;
  if (!RequireAdmin(c)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  model::RejectApplicationRequest request;
  // Uses json::Bind directly so that malformed JSON and a missing reason get the same fixed text.
  // Unlike approval, a bad body ends the request here.
  if (!json::Bind(c.body(), request)) {
    response::BadRequest(c, "rejection reason is required");
    return;
  }
  // Only the reason is passed on; unlike Approve, this call does not tell the service who decided.
  if (auto rejected =
          application_service_.Reject(*organization_id, *id, request.Reason);
      !rejected) {
    const util::Error& err = rejected.error();
    if (err.Is(service::ErrApplicationNotFound)) {
      response::NotFound(c, "application not found");
    } else if (err.Is(service::ErrApplicationNotPending)) {
      response::BadRequest(c, "application is not pending");
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::SuccessWithMessage(c, "application rejected successfully");
}

}  // namespace handler
