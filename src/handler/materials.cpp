#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "model/material.h"
#include "response/response.h"

namespace handler {
namespace {

std::optional<int64_t> MaterialID(http::Context& c) {
  return parseIDParam(c, "id", "invalid material id");
}

bool IsMaterialNotFound(const util::Error& err) {
  return err.Is(service::ErrNoRows) || err.Is(service::ErrMaterialMissing);
}

}  // namespace

bool Handler::requireCompanyMaterial(http::Context& c, int64_t organizationID,
                                     int64_t materialID) {
  auto belongs = material_service_.BelongsToCompany(organizationID, materialID);
  if (!belongs) {
    response::InternalError(c, belongs.error().text());
    return false;
  }
  if (!*belongs) {
    response::NotFound(c, "material not found");
    return false;
  }
  return true;
}

void Handler::ListMaterials(http::Context& c) {
  std::string status = c.Query("status").value_or("active");
  if (status != "active" && status != "obsolete" && status != "all") {
    response::BadRequest(c, "status must be active, obsolete, or all");
    return;
  }
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto page =
      material_service_.List(*organization_id, c.Query("search").value_or(""),
                             status, paging.limit, paging.offset);
  if (!page) {
    response::InternalError(c, page.error().text());
    return;
  }
  response::PaginatedSuccess(c, std::move(page->Items), paging.limit,
                             paging.offset, page->Total);
}

void Handler::GetMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto material = material_service_.GetByID(*organization_id, *id);
  if (!material) {
    if (material.error().Is(service::ErrNoRows)) {
      response::NotFound(c, "Material not found");
    } else {
      response::InternalError(c, material.error().text());
    }
    return;
  }
  response::Success(c, *material);
}

void Handler::CreateMaterial(http::Context& c) {
  model::CreateMaterialRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  request.OrganizationID = *organization_id;
  auto material = material_service_.Create(request, OperatorName(c));
  if (!material) {
    const util::Error& err = material.error();
    if (err.Is(service::ErrInvalidMaterialCategory) ||
        err.Is(service::ErrInvalidMaterialUnit) ||
        err.Is(service::ErrDuplicateMaterialCode)) {
      response::BadRequest(c, err.text());
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::Created(c, "Material created successfully", *material);
}

void Handler::UpdateMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  model::UpdateMaterialRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto material =
      material_service_.Update(*organization_id, *id, request, OperatorName(c));
  if (!material) {
    const util::Error& err = material.error();
    if (err.Is(service::ErrInvalidMaterialCategory) ||
        err.Is(service::ErrInvalidMaterialUnit)) {
      response::BadRequest(c, err.text());
    } else if (err.Is(service::ErrNoRows)) {
      response::NotFound(c, "Material not found");
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::SuccessWithMessage(c, "Material updated successfully", *material);
}

void Handler::ObsoleteMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto done =
      material_service_.Obsolete(*organization_id, *id, OperatorName(c));
  if (!done) {
    const util::Error& err = done.error();
    if (err.Is(service::ErrMaterialHasStock)) {
      response::Error(c, 409, err.text());
    } else if (IsMaterialNotFound(err)) {
      response::NotFound(c, "物料不存在");
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  response::SuccessWithMessage(c, "Material obsoleted successfully");
}

void Handler::RestoreMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto done = material_service_.Restore(*organization_id, *id, OperatorName(c));
  if (!done) {
    if (IsMaterialNotFound(done.error())) {
      response::NotFound(c, "物料不存在");
    } else {
      response::InternalError(c, done.error().text());
    }
    return;
  }
  response::SuccessWithMessage(c, "Material restored successfully");
}

}  // namespace handler
