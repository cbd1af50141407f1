#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "model/identity.h"
#include "model/role_request.h"
#include "response/response.h"

namespace handler {

void Handler::ListOrganizations(http::Context& c) {
  auto organizations = organization_service_.List();
  if (!organizations) {
    response::InternalError(c, organizations.error().text());
    return;
  }
  response::Success(c, *organizations);
}

void Handler::CreateOrganization(http::Context& c) {
  model::Organization item;
  if (!bind(c, item)) return;
  if (auto created = organization_service_.Create(item); !created) {
    response::BadRequest(c, created.error().text());
    return;
  }
  response::Created(c, "Organization created successfully", item);
}

void Handler::UpdateOrganization(http::Context& c) {
  auto id = pathID(c);
  if (!id) return;
  model::Organization item;
  if (!bind(c, item)) return;
  item.ID = *id;
  if (auto updated = organization_service_.Update(item); !updated) {
    response::BadRequest(c, updated.error().text());
    return;
  }
  response::Success(c, item);
}

void Handler::ListRoles(http::Context& c) {
  auto roles = organization_service_.ListRoles();
  if (!roles) {
    response::InternalError(c, roles.error().text());
    return;
  }
  response::Success(c, *roles);
}

void Handler::UpdateRole(http::Context& c) {
  auto id = pathID(c);
  if (!id) return;
  model::UpdateRoleRequest request;
  if (!bind(c, request)) return;
  if (auto updated = organization_service_.UpdateRole(*id, request); !updated) {
    if (updated.error().Is(service::ErrProtectedRole)) {
      response::Error(c, 409, updated.error().text());
    } else {
      response::BadRequest(c, updated.error().text());
    }
    return;
  }
  response::SuccessWithMessage(c, "Role updated successfully");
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
