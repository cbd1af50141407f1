/*
 * Answers requests about organizations, roles and permissions, and pairs each handler with a docs
 * function describing its route. A handler reads the path id and body where it needs them, makes
 * one call to the shared organization_service_ and turns the result into a response. A failed list
 * is an internal error and a failed write a 400, except that a protected role gives 409. The docs
 * functions restate bodies and statuses by hand, so a change in a handler needs the same change
 * there.
 */
#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "model/identity.h"
#include "model/role_request.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::ListOrganizations() {
  return {.operation = "ListOrganizations",
          .summary = "Every organization",
          .answer = Data<std::vector<model::Organization>>()};
}

void Handler::ListOrganizations(http::Context& c) {
  auto organizations = organization_service_.List();
  if (!organizations) {
    response::InternalError(c, organizations.error().text());
    return;
  }
  response::Success(c, *organizations);
}

RouteDoc docs::CreateOrganization() {
  return {.operation = "CreateOrganization",
          .summary = "Create an organization",
          .body = JsonBody<model::Organization>(),
          .answer = Data<model::Organization>(201)};
}

void Handler::CreateOrganization(http::Context& c) {
  model::Organization item;
  // On failure the handler returns without writing anything, so it relies on bind having answered
  // already.
  if (!bind(c, item)) return;
  if (auto created = organization_service_.Create(item); !created) {
    response::BadRequest(c, created.error().text());
    return;
  }
  // Echoes the same item that went to Create; nothing is read again here.
  response::Created(c, "Organization created successfully", item);
}

RouteDoc docs::UpdateOrganization() {
  return {.operation = "UpdateOrganization",
          .summary = "Change an organization",
          .body = JsonBody<model::Organization>(),
          .answer = Data<model::Organization>()};
}

void Handler::UpdateOrganization(http::Context& c) {
  auto id = pathID(c);
  if (!id) return;
  model::Organization item;
  if (!bind(c, item)) return;
  // Set after bind, because the body may carry an id of its own: a request for path id 7 whose
  // body says 9 updates 7.
  item.ID = *id;
  if (auto updated = organization_service_.Update(item); !updated) {
    response::BadRequest(c, updated.error().text());
    return;
  }
  response::Success(c, item);
}

RouteDoc docs::ListRoles() {
  return {.operation = "ListRoles",
          .summary = "Roles with their permissions",
          .answer = Data<std::vector<model::Role>>()};
}

void Handler::ListRoles(http::Context& c) {
  auto roles = organization_service_.ListRoles();
  if (!roles) {
    response::InternalError(c, roles.error().text());
    return;
  }
  response::Success(c, *roles);
}

RouteDoc docs::UpdateRole() {
  return {.operation = "UpdateRole",
          .summary = "Change a role's name, enabled state and permissions",
          .body = JsonBody<model::UpdateRoleRequest>(),
          .answer = NoData(),
          .errors = {409}};
}

// Unlike the organization handlers, this one passes the id beside the request, since the body is a
// request type and not the stored record, and it answers a message without data.
void Handler::UpdateRole(http::Context& c) {
  auto id = pathID(c);
  if (!id) return;
  model::UpdateRoleRequest request;
  if (!bind(c, request)) return;
  if (auto updated = organization_service_.UpdateRole(*id, request); !updated) {
    // Tested before the general case, which would otherwise turn the refusal into a 400. The 409
    // here is the one listed in the route's errors.
    if (updated.error().Is(service::ErrProtectedRole)) {
      response::Error(c, 409, updated.error().text());
    } else {
      response::BadRequest(c, updated.error().text());
    }
    return;
  }
  response::SuccessWithMessage(c, "Role updated successfully");
}

RouteDoc docs::ListPermissions() {
  return {.operation = "ListPermissions",
          .summary = "The permission catalogue",
          .answer = Data<std::vector<model::Permission>>()};
}

void Handler::ListPermissions(http::Context& c) {
  auto permissions = organization_service_.ListPermissions();
  if (!permissions) {
    response::InternalError(c, permissions.error().text());
    return;
  }
  response::Success(c, *permissions);
}

}  // namespace handler
