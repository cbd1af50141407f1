/*
 * Answers the two calls that let a signed-in user find and enter an organization. Both take the
 * user id from the context, leave the decision to organization_access_service_ and turn its result
 * into an answer. Neither calls organizationID(), so they work before an organization has been
 * chosen.
 */
#include "model/organization_context.h"

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "middleware/context_values.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::ListAccessibleOrganizations() {
  return {.operation = "ListAccessibleOrganizations",
          .summary =
              "The organizations the user may act in, with their "
              "warehouses",
          .answer = Data<model::OrganizationAccess>()};
}

void Handler::ListAccessibleOrganizations(http::Context& c) {
  auto access =
      organization_access_service_.List(middleware::GetCurrentUserID(c));
  if (!access) {
    response::InternalError(c, "公司访问范围加载失败", access.error());
    return;
  }
  response::Success(c, *access);
}

RouteDoc docs::SwitchOrganizationContext() {
  // The 403 is listed because the handler itself answers it; the 400 of a failed bind is already
  // implied by the body.
  return {.operation = "SwitchOrganizationContext",
          .summary = "Announce a switch of organization",
          .description =
              "Records the switch and answers the organization "
              "and its warehouse; requests then name it in "
              "X-Organization-ID.",
          .body = JsonBody<model::SwitchOrganizationContextRequest>(),
          .answer = Data<model::OrganizationContext>(),
          .errors = {403}};
}

void Handler::SwitchOrganizationContext(http::Context& c) {
  model::SwitchOrganizationContextRequest request;
  if (!bind(c, request)) return;
  auto context = organization_access_service_.Switch(
      middleware::GetCurrentUserID(c), request.OrganizationID,
      request.PreviousOrganizationID);
  if (!context) {
    // Only a refused organization sends its own text, with 403; other failures get a fixed 500
    // message and pass the error beside it.
    if (context.error().Is(service::ErrOrganizationInaccessible)) {
      response::Forbidden(c, context.error().text());
    } else {
      response::InternalError(c, "公司切换失败", context.error());
    }
    return;
  }
  response::Success(c, *context);
}

}  // namespace handler
