/*
 * Serves the material catalogue: listing, reading, creating, updating, importing, and switching
 * materials between active and obsolete. Each handler turns path, query and body into checked
 * values, calls a service with the organization's id, and maps a service error to a status through
 * one of two local functions. Helpers that yield nothing end the handler, so a request is answered
 * once. The RouteDoc functions beside the handlers feed the API document and share constants with
 * them, so the documented filters and sort columns are the ones accepted.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/import_answers.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "model/material.h"
#include "model/material_import.h"
#include "response/response.h"

namespace handler {
namespace {

// What ListMaterials takes as `status`; the first is the default.
constexpr std::string_view kStatusFilters[] = {"active", "obsolete", "all"};

std::optional<int64_t> MaterialID(http::Context& c) {
  return parseIDParam(c, "id", "invalid material id");
}

// Reads, creation and updates: refused input 400, a material that is not
// the organization's 404, anything else 500 with its text.
void AnswerMaterialError(http::Context& c, const util::Error& err) {
  // These three are faults of the submitted data, so the service's own text goes out with the 400.
  // Any error not named in this chain ends as a 500, so a new refusal in the service needs a
  // branch here.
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
  // Remaining stock is a conflict with stored data and not malformed input, hence 409.
  // AnswerMaterialError has no branch for this error and would turn it into a 500, which is why
  // the status changes have their own mapping.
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

// Returns true only when the material belongs to the organization. On false the answer is already
// written, 500 for a failed lookup or 404 for a material that is not the organization's, so the
// caller must return without answering again.
bool Handler::requireCompanyMaterial(http::Context& c, int64_t organizationID,
                                     int64_t materialID) {
  auto belongs = material_service_.BelongsToCompany(organizationID, materialID);
  if (!belongs) {
    response::InternalError(c, belongs.error().text());
    return false;
  }
  // Two layers: the test above asks whether the lookup worked, this one what it found.
  if (!*belongs) {
    response::NotFound(c, "material not found");
    return false;
  }
  return true;
}

RouteDoc docs::ListMaterials() {
  return {
      .operation = "ListMaterials",
      .summary = "The material catalogue",
      .query = SortedPagingParameters(
          service::kMaterialSortColumns,
          {{.name = "search", .description = "Part of a code or name"},
           {.name = "code",
            .description = "Only the material with exactly this code, as "
                           "a scanner reads it from a label"},
           {.name = "status",
            .values = {std::begin(kStatusFilters), std::end(kStatusFilters)},
            .fallback = std::string(kStatusFilters[0])},
           {.name = "category_id",
            .description = "Only this category's materials; a major "
                           "category includes its subcategories",
            .type = QueryParameter::Type::kInteger,
            .minimum = 1},
           {.name = "ids",
            .description = "Only these materials: 1 to 100 positive ids "
                           "separated by commas (400 otherwise)"}}),
      .answer = Page<model::Material>()};
}

void Handler::ListMaterials(http::Context& c) {
  std::string status =
      c.Query("status").value_or(std::string(kStatusFilters[0]));
  // The comparison is exact, so "Active" is refused with 400. The default stands in only when
  // Query yields no value.
  if (std::ranges::find(kStatusFilters, status) == std::end(kStatusFilters)) {
    response::BadRequest(c, "status must be active, obsolete, or all");
    return;
  }
  // Stays unset when the parameter is absent, which keeps "no category filter" apart from a wrong
  // one: 0, -3 or a text that ParseInt64 does not take answers 400 and is not ignored.
  std::optional<int64_t> category_id;
  if (std::optional<std::string> text = c.Query("category_id")) {
    category_id = ParseInt64(*text);
    if (!category_id || *category_id <= 0) {
      response::BadRequest(c, "category_id must be a positive integer");
      return;
    }
  }
  // As many as one page holds, so that one request reads them all.
  auto ids = parseIDList(c, "ids", kMaxPageLimit);
  if (!ids) return;
  auto order = parseListOrder(c, service::kMaterialSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  std::string search = c.Query("search").value_or("");
  std::string code = c.Query("code").value_or("");
  // Moving `ids` out is fine because nothing reads it afterwards; the earlier return has already
  // dealt with a refused list.
  service::MaterialFilter filter{.search = search,
                                 .code = code,
                                 .status = status,
                                 .category_id = category_id,
                                 .ids = std::move(*ids)};
  AnswerPage(c,
             material_service_.List(*organization_id, filter, paging.limit,
                                    paging.offset, *order),
             paging);
}

// Only 404 is listed because FailuresOf in openapi.cpp derives the rest: 400 from the path
// parameter, 500 and 503 from the envelope answer, and whatever the middleware chain adds.
RouteDoc docs::GetMaterial() {
  return {.operation = "GetMaterial",
          .summary = "One material",
          .answer = Data<model::Material>(),
          .errors = {404}};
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

RouteDoc docs::CreateMaterial() {
  return {.operation = "CreateMaterial",
          .summary = "Create a material",
          .description =
              "The category must be an active subcategory and "
              "the unit an active unit of the organization.",
          .body = JsonBody<model::CreateMaterialRequest>(),
          .answer = Data<model::Material>(201)};
}

void Handler::CreateMaterial(http::Context& c) {
  model::CreateMaterialRequest request;
  if (!bind(c, request)) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // Set after bind, so the organization the request acts in replaces whatever the record held
  // before.
  request.OrganizationID = *organization_id;
  auto material = material_service_.Create(request, OperatorName(c));
  if (!material) {
    AnswerMaterialError(c, material.error());
    return;
  }
  response::Created(c, "Material created successfully", *material);
}

RouteDoc docs::UpdateMaterial() {
  return {.operation = "UpdateMaterial",
          .summary = "Change a material",
          .description =
              "Writes only the fields present (non-empty texts, "
              "non-null values); the code never changes. The data "
              "is null when the material could not be read back.",
          .body = JsonBody<model::UpdateMaterialRequest>(),
          .answer = Data<std::optional<model::Material>>(),
          .errors = {404}};
}

// The doc's flags shape the listed answers. `also_success` adds a 200 with the same data as the
// 201, for dry runs; `idempotency_key` adds the header with 400, 409 and 422; `refusal` replaces
// the shared 400 by one whose data may hold the findings.
RouteDoc docs::ImportMaterials() {
  return {.operation = "ImportMaterials",
          .summary = "Create the materials of a sheet",
          .description =
              "Every row is checked first; a sheet with refused rows creates "
              "nothing and answers 400 with the findings as data. Rows whose "
              "code exists, and rows without a code that equal an active "
              "material in everything else, are skipped and reported. With "
              "dry_run true nothing is created and a sheet without findings "
              "answers 200.",
          .body = SheetBody<model::ImportMaterialsRequest>(),
          .idempotency_key = true,
          .answer = Data<model::MaterialImportResult>(201),
          .also_success = {200},
          .refusal = &json::TypeInfoOf<model::MaterialImportResult>(),
          .errors = {409}};
}

// Checks the body and its row count before either path is chosen. A dry run calls the service
// directly with `true` and no idempotent creation, so it never touches the idempotency keys; a
// real import runs inside ImportIdempotently, which hands the service call its creation object.
void Handler::ImportMaterials(http::Context& c) {
  model::ImportMaterialsRequest request;
  if (!bind(c, request, model::kImportParseLimits)) return;
  // Dereferences Rows, so it has to stay behind the successful bind.
  if (!checkImportRows(c, request.Rows->size())) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  constexpr std::string_view kImported = "Materials imported successfully";
  // Shared by both paths, so that a dry run and the real import answer the same service error with
  // the same status.
  auto failed = [&](const util::Error& err) { AnswerMaterialError(c, err); };
  if (request.DryRun) {
    auto verdict = material_import_service_.Import(
        *organization_id, *request.Rows, true, OperatorName(c), nullptr);
    if (verdict) {
      AnswerImportVerdict(c, *verdict, kImported);
    } else {
      failed(verdict.error());
    }
    return;
  }
  // The callbacks capture this function's locals by reference, so they are valid only until the
  // handler returns and must not be kept for later.
  ImportIdempotently<model::MaterialImportResult>(
      c, idempotency_keys_, *organization_id, kImported,
      [&](service::IdempotentCreation<model::MaterialImportResult>*
              idempotent) {
        return material_import_service_.Import(*organization_id, *request.Rows,
                                               false, OperatorName(c),
                                               idempotent);
      },
      failed);
}

// The answer's data is null when the material could not be read back after
// the update, which stands all the same.
void Handler::UpdateMaterial(http::Context& c) {
  // The id is checked before the body is bound, so a bad id is answered first, whatever the body
  // holds.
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

RouteDoc docs::ObsoleteMaterial() {
  return {.operation = "ObsoleteMaterial",
          .summary = "Make a material obsolete (only without stock)",
          .answer = NoData(),
          .errors = {404, 409}};
}

void Handler::ObsoleteMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // The service decides whether the material may become obsolete; the handler makes no stock check
  // of its own and only translates the refusal, remaining stock becoming a 409.
  if (auto done =
          material_service_.Obsolete(*organization_id, *id, OperatorName(c));
      !done) {
    AnswerStatusChangeError(c, done.error());
    return;
  }
  response::SuccessWithMessage(c, "Material obsoleted successfully");
}

RouteDoc docs::RestoreMaterial() {
  return {.operation = "RestoreMaterial",
          .summary = "Make an obsolete material active again",
          .answer = NoData(),
          .errors = {404, 409}};
}

void Handler::RestoreMaterial(http::Context& c) {
  auto id = MaterialID(c);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // Takes the same path as ObsoleteMaterial with the same error mapping, so a missing material
  // reads alike in both.
  if (auto done =
          material_service_.Restore(*organization_id, *id, OperatorName(c));
      !done) {
    AnswerStatusChangeError(c, done.error());
    return;
  }
  response::SuccessWithMessage(c, "Material restored successfully");
}

}  // namespace handler
