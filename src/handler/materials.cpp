#include <cstdint>
#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/import_answers.h"
#include "handler/request_helpers.h"
#include "model/material.h"
#include "model/material_import.h"
#include "response/response.h"

namespace handler {
namespace {

std::optional<int64_t> MaterialID(http::Context& c) {
  return parseIDParam(c, "id", "invalid material id");
}

// Reads, creation and updates: refused input 400, a material that is not
// the organization's 404, anything else 500 with its text.
void AnswerMaterialError(http::Context& c, const util::Error& err) {
  if (err.Is(service::ErrInvalidMaterialCategory) ||
      err.Is(service::ErrInvalidMaterialUnit) ||
      err.Is(service::ErrDuplicateMaterialCode)) {
    response::BadRequest(c, err.text());
  } else if (err.Is(service::ErrNoRows)) {
    response::NotFound(c, "Material not found");
  } else {
    response::InternalError(c, err.text());
  }
}

// Obsolete and restore.
void AnswerStatusChangeError(http::Context& c, const util::Error& err) {
  if (err.Is(service::ErrMaterialHasStock)) {
    response::Error(c, 409, err.text());
  } else if (err.Is(service::ErrNoRows) ||
             err.Is(service::ErrMaterialMissing)) {
    response::NotFound(c, "物料不存在");
  } else {
    response::InternalError(c, err.text());
  }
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
  std::optional<int64_t> category_id;
  if (std::optional<std::string> text = c.Query("category_id")) {
    category_id = ParseInt64(*text);
    if (!category_id || *category_id <= 0) {
      response::BadRequest(c, "category_id must be a positive integer");
      return;
    }
  }
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  AnswerPage(
      c,
      material_service_.List(*organization_id, c.Query("search").value_or(""),
                             status, category_id, paging.limit, paging.offset),
      paging);
}

void Handler::GetMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto material = material_service_.GetByID(*organization_id, *id);
  if (!material) {
    AnswerMaterialError(c, material.error());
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
    AnswerMaterialError(c, material.error());
    return;
  }
  response::Created(c, "Material created successfully", *material);
}

void Handler::ImportMaterials(http::Context& c) {
  model::ImportMaterialsRequest request;
  if (!bind(c, request, model::kImportParseLimits)) return;
  if (!checkImportRows(c, request.Rows->size())) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto verdict = material_import_service_.Import(
      *organization_id, *request.Rows, request.DryRun, OperatorName(c));
  if (!verdict) {
    AnswerMaterialError(c, verdict.error());
    return;
  }
  AnswerImportVerdict(c, *verdict, "Materials imported successfully");
}

// The answer's data is null when the material could not be read back after
// the update, which stands all the same.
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
    AnswerMaterialError(c, material.error());
    return;
  }
  response::SuccessWithMessage(c, "Material updated successfully", *material);
}

void Handler::ObsoleteMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (auto done =
          material_service_.Obsolete(*organization_id, *id, OperatorName(c));
      !done) {
    AnswerStatusChangeError(c, done.error());
    return;
  }
  response::SuccessWithMessage(c, "Material obsoleted successfully");
}

void Handler::RestoreMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (auto done =
          material_service_.Restore(*organization_id, *id, OperatorName(c));
      !done) {
    AnswerStatusChangeError(c, done.error());
    return;
  }
  response::SuccessWithMessage(c, "Material restored successfully");
}

}  // namespace handler
