/*
 * Serves the master data of one organization: categories, units, code rules, partners, warehouses
 * and their locations. Most handlers only choose a record type and a service call, and leave the
 * request to AnswerList, AnswerCreate or AnswerUpdate. Those resolve the organization first, then
 * the path id and body where needed, and stop at the first failure. Ids and organization are
 * written over the bound body before the service sees it. Locations, partner lists and code
 * previews need other arguments, so they spell out the same steps themselves.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "model/master_data.h"
#include "model/partner.h"
#include "model/warehouse.h"
#include "response/response.h"
#include "service/errors.h"

namespace handler {
namespace {

// One mapping for every master-data write: a missing row of the
// organization is 404, a second warehouse or location 409, anything else
// (validation and database texts alike) 400.
void AnswerWriteError(http::Context& c, const util::Error& err) {
  // An error without a branch of its own falls through to 400. When adding a branch, add its
  // status to the errors of each route whose handler ends here.
  if (err.Is(service::ErrRecordNotFound)) {
    response::NotFound(c, err.text());
  } else if (err.Is(service::ErrDuplicateWarehouse) ||
             err.Is(service::ErrDuplicateLocation)) {
    response::Error(c, 409, err.text());
  } else {
    response::BadRequest(c, err.text());
  }
}

// Takes a callable from an organization id to a result holding the records, so one body serves
// every record type. The callable runs only once the organization is known, and its failure is an
// internal error because the caller sent no other input to correct.
template <typename ListOf>
void AnswerList(http::Context& c, ListOf list) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto records = list(*organization_id);
  if (!records) {
    response::InternalError(c, records.error().text());
    return;
  }
  response::Success(c, *records);
}

// The body's id and organization never count: a new record gets its id
// from the database and every record the organization of the request.
template <typename Record, typename Save>
void AnswerCreate(http::Context& c, std::string_view message, Save save) {
  // Resolved before the body is bound, so a request without an organization ends here whatever its
  // body holds.
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  Record record;
  if (!bind(c, record)) return;
  // Both fields must be set after bind, or values from the body would stand. A body with ID 12 and
  // OrganizationID 3, sent in organization 5, reaches save as 0 and 5.
  record.ID = 0;
  record.OrganizationID = *organization_id;
  // The callers' lambdas take the record by non-const reference, so whatever the service writes
  // through it, such as a new id, appears in the answer below.
  if (auto saved = save(record); !saved) {
    AnswerWriteError(c, saved.error());
    return;
  }
  response::Created(c, message, record);
}

// Echoes the record as received and normalised, including fields the
// update does not store (such as a changed code).
template <typename Record, typename Save>
void AnswerUpdate(http::Context& c, Save save) {
  // Organization, path id and body are checked in this order, and only the first failure is
  // answered.
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto id = pathID(c);
  if (!id) return;
  Record record;
  if (!bind(c, record)) return;
  // The path decides which row changes and the request decides the organization, whatever the body
  // says. Setting the organization lets the service look for the id within it and report a row of
  // another organization as missing.
  record.ID = *id;
  record.OrganizationID = *organization_id;
  if (auto saved = save(record); !saved) {
    AnswerWriteError(c, saved.error());
    return;
  }
  response::Success(c, record);
}

// The category's code and name are read-only companions of the list.
void ClearCategoryColumns(model::CodeRule& rule) {
  // Clears the fields in place. The helpers echo this same record, so the answer does not repeat
  // the names the client sent either.
  rule.CategoryCode.clear();
  rule.CategoryName.clear();
}

}  // namespace

RouteDoc docs::ListMaterialCategories() {
  return {.operation = "ListMaterialCategories",
          .summary = "Material categories (two levels)",
          .answer = Data<std::vector<model::MaterialCategory>>()};
}

// The lambda captures this and is called before AnswerList returns, so the capture does not
// outlive the request.
void Handler::ListMaterialCategories(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListCategories(organization_id);
  });
}

RouteDoc docs::CreateMaterialCategory() {
  return {.operation = "CreateMaterialCategory",
          .summary = "Create a category, top-level or under one",
          .body = JsonBody<model::MaterialCategory>(),
          .answer = Data<model::MaterialCategory>(201),
          .errors = {404}};
}

void Handler::CreateMaterialCategory(http::Context& c) {
  // The record type has to be named because it appears only inside the template's body and cannot
  // be deduced from the arguments; the type of the lambda is deduced.
  AnswerCreate<model::MaterialCategory>(
      c, "Material category created successfully",
      [this](model::MaterialCategory& category) {
        return master_data_service_.CreateCategory(category);
      });
}

RouteDoc docs::UpdateMaterialCategory() {
  return {.operation = "UpdateMaterialCategory",
          .summary = "Change a category (its code stays)",
          .body = JsonBody<model::MaterialCategory>(),
          .answer = Data<model::MaterialCategory>(),
          .errors = {404}};
}

void Handler::UpdateMaterialCategory(http::Context& c) {
  // A changed code in the body is echoed although the stored one stays, so clients should not take
  // the answer as proof of a new code.
  AnswerUpdate<model::MaterialCategory>(
      c, [this](model::MaterialCategory& category) {
        return master_data_service_.UpdateCategory(category);
      });
}

RouteDoc docs::ListUnits() {
  return {.operation = "ListUnits",
          .summary = "Units",
          .answer = Data<std::vector<model::Unit>>()};
}

void Handler::ListUnits(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListUnits(organization_id);
  });
}

RouteDoc docs::CreateUnit() {
  return {.operation = "CreateUnit",
          .summary = "Create a unit",
          .body = JsonBody<model::Unit>(),
          .answer = Data<model::Unit>(201),
          .errors = {404}};
}

// The path from here is the common one: organization, body, id 0, save, then 201 with the message
// and the unit.
void Handler::CreateUnit(http::Context& c) {
  AnswerCreate<model::Unit>(c, "Unit created successfully",
                            [this](model::Unit& unit) {
                              return master_data_service_.CreateUnit(unit);
                            });
}

RouteDoc docs::UpdateUnit() {
  return {.operation = "UpdateUnit",
          .summary = "Change a unit (its code stays)",
          .body = JsonBody<model::Unit>(),
          .answer = Data<model::Unit>(),
          .errors = {404}};
}

void Handler::UpdateUnit(http::Context& c) {
  AnswerUpdate<model::Unit>(c, [this](model::Unit& unit) {
    return master_data_service_.UpdateUnit(unit);
  });
}

RouteDoc docs::ListCodeRules() {
  return {.operation = "ListCodeRules",
          .summary = "Material code rules",
          .answer = Data<std::vector<model::CodeRule>>()};
}

void Handler::ListCodeRules(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListCodeRules(organization_id);
  });
}

RouteDoc docs::CreateCodeRule() {
  return {.operation = "CreateCodeRule",
          .summary = "Create a category's code rule",
          .body = JsonBody<model::CodeRule>(),
          .answer = Data<model::CodeRule>(201),
          .errors = {404}};
}

void Handler::CreateCodeRule(http::Context& c) {
  AnswerCreate<model::CodeRule>(
      c, "Code rule created successfully", [this](model::CodeRule& rule) {
        // Done before the save, so the service gets the rule without the client's copies of the
        // category's code and name.
        ClearCategoryColumns(rule);
        return master_data_service_.CreateCodeRule(rule);
      });
}

RouteDoc docs::UpdateCodeRule() {
  return {.operation = "UpdateCodeRule",
          .summary = "Change a code rule",
          .body = JsonBody<model::CodeRule>(),
          .answer = Data<model::CodeRule>(),
          .errors = {404}};
}

void Handler::UpdateCodeRule(http::Context& c) {
  AnswerUpdate<model::CodeRule>(c, [this](model::CodeRule& rule) {
    // Needed on update as well, since a client may send back a rule just as it got it from the
    // list, names included.
    ClearCategoryColumns(rule);
    return master_data_service_.UpdateCodeRule(rule);
  });
}

// The required flag and the minimum of 1 describe the check the handler makes itself, so the two
// must change together.
RouteDoc docs::GetNextMaterialCode() {
  return {.operation = "GetNextMaterialCode",
          .summary =
              "Preview a category's next material code (reserves "
              "nothing)",
          .query = {{.name = "category_id",
                     .type = QueryParameter::Type::kInteger,
                     .required = true,
                     .minimum = 1}},
          .answer = Data<model::NextMaterialCode>()};
}

void Handler::GetNextMaterialCode(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  std::optional<int64_t> category_id =
      ParseInt64(c.Query("category_id").value_or(""));
  // An absent parameter is parsed as an empty string. The second half refuses numbers that parse
  // but cannot be an id, such as 0 or -3.
  if (!category_id || *category_id <= 0) {
    response::BadRequest(c, "invalid category_id");
    return;
  }
  // Since the preview reserves nothing, two callers asking in turn may be shown the same code.
  // Treat the result as a hint and not as a claim on the code.
  auto next =
      master_data_service_.NextMaterialCode(*organization_id, *category_id);
  if (!next) {
    response::InternalError(c, next.error().text());
    return;
  }
  response::Success(c, *next);
}

// The sort columns come from the same service constant that the handler gives to parseListOrder,
// which keeps the documented columns and the accepted ones alike.
RouteDoc docs::ListPartners() {
  return {.operation = "ListPartners",
          .summary = "Business partners (suppliers and customers)",
          .query = SortedPagingParameters(
              service::kPartnerSortColumns,
              {{.name = "role",
                .values = {model::kPartnerRoleSupplier,
                           model::kPartnerRoleCustomer}},
               {.name = "category",
                .description = "A category of the role's (material, "
                               "finished_product) or unclassified; needs "
                               "role"},
               {.name = "search",
                .description = "Part of the partner code or legal name"}}),
          .answer = Page<model::BusinessPartner>()};
}

void Handler::ListPartners(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // The order can be refused and ends the request, while ParsePaging below yields plain values and
  // has no failure to handle.
  auto order = parseListOrder(c, service::kPartnerSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  // Absent filters become empty strings, so the service cannot tell a missing role from an empty
  // one. The limit and offset sit between role and category, so mind the argument order.
  auto page = partner_service_.List(
      *organization_id, c.Query("role").value_or(""), paging.limit,
      paging.offset, c.Query("category").value_or(""),
      c.Query("search").value_or(""), *order);
  // Answered as 400 and not as the internal error of AnswerList, since this call also carries
  // filters chosen by the client.
  if (!page) {
    response::BadRequest(c, page.error().text());
    return;
  }
  // Moving Items out leaves Total untouched, so the order in which the arguments are evaluated
  // does not matter. Nothing may read the items from page after this call.
  response::PaginatedSuccess(c, std::move(page->Items), paging.limit,
                             paging.offset, page->Total);
}

RouteDoc docs::CreatePartner() {
  return {.operation = "CreatePartner",
          .summary = "Record a partner: supplier, customer or both",
          .body = JsonBody<model::BusinessPartner>(),
          .answer = Data<model::BusinessPartner>(201),
          .errors = {404}};
}

void Handler::CreatePartner(http::Context& c) {
  // A partner that is both supplier and customer is still one record and one call; the role is
  // part of the body.
  AnswerCreate<model::BusinessPartner>(
      c, "Partner created successfully",
      [this](model::BusinessPartner& p) { return partner_service_.Create(p); });
}

RouteDoc docs::UpdatePartner() {
  return {.operation = "UpdatePartner",
          .summary = "Change a partner (its code stays)",
          .body = JsonBody<model::BusinessPartner>(),
          .answer = Data<model::BusinessPartner>(),
          .errors = {404}};
}

void Handler::UpdatePartner(http::Context& c) {
  AnswerUpdate<model::BusinessPartner>(c, [this](model::BusinessPartner& p) {
    return partner_service_.Update(p);
  });
}

RouteDoc docs::ListWarehouses() {
  return {.operation = "ListWarehouses",
          .summary = "The organization's warehouse with its location",
          .answer = Data<std::vector<model::Warehouse>>()};
}

// The answer is a list even though a second warehouse is refused, so clients must expect an array.
void Handler::ListWarehouses(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return warehouse_service_.List(organization_id);
  });
}

RouteDoc docs::CreateWarehouse() {
  return {.operation = "CreateWarehouse",
          .summary = "Create the organization's one warehouse",
          .body = JsonBody<model::Warehouse>(),
          .answer = Data<model::Warehouse>(201),
          .errors = {404, 409}};
}

void Handler::CreateWarehouse(http::Context& c) {
  // A second warehouse comes back from the service as an error, which AnswerWriteError turns into
  // the 409 documented above.
  AnswerCreate<model::Warehouse>(c, "Warehouse created successfully",
                                 [this](model::Warehouse& warehouse) {
                                   return warehouse_service_.Create(warehouse);
                                 });
}

RouteDoc docs::UpdateWarehouse() {
  return {.operation = "UpdateWarehouse",
          .summary = "Change the warehouse",
          .body = JsonBody<model::Warehouse>(),
          .answer = Data<model::Warehouse>(),
          .errors = {404, 409}};
}

void Handler::UpdateWarehouse(http::Context& c) {
  AnswerUpdate<model::Warehouse>(c, [this](model::Warehouse& warehouse) {
    return warehouse_service_.Update(warehouse);
  });
}

RouteDoc docs::CreateWarehouseLocation() {
  return {.operation = "CreateWarehouseLocation",
          .summary = "Create the warehouse's one location",
          .body = JsonBody<model::WarehouseLocation>(),
          .answer = Data<model::WarehouseLocation>(201),
          .errors = {404, 409}};
}

// AnswerCreate does not fit here: the path id names the parent warehouse, and the organization
// travels beside the record instead of inside it.
void Handler::CreateWarehouseLocation(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto warehouse_id = pathID(c);
  if (!warehouse_id) return;
  model::WarehouseLocation location;
  if (!bind(c, location)) return;
  // As in AnswerCreate, both are set after bind. For warehouse 4 in the path, a body with ID 8 and
  // WarehouseID 2 is saved with 0 and 4.
  location.ID = 0;
  location.WarehouseID = *warehouse_id;
  // The organization is a separate argument because the location is given only its warehouse; the
  // service needs both to tell whether that warehouse belongs to the caller's organization.
  if (auto saved =
          warehouse_service_.CreateLocation(location, *organization_id);
      !saved) {
    AnswerWriteError(c, saved.error());
    return;
  }
  response::Created(c, "Location created successfully", location);
}

RouteDoc docs::UpdateWarehouseLocation() {
  return {.operation = "UpdateWarehouseLocation",
          .summary = "Change the location",
          .body = JsonBody<model::WarehouseLocation>(),
          .answer = Data<model::WarehouseLocation>(),
          .errors = {404, 409}};
}

// Two ids come from the path, the warehouse through pathID and the location through locationId.
// Each is checked before the body is bound.
void Handler::UpdateWarehouseLocation(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto warehouse_id = pathID(c);
  if (!warehouse_id) return;
  auto location_id =
      parsePositiveIDParam(c, "locationId", "invalid location id");
  if (!location_id) return;
  model::WarehouseLocation location;
  if (!bind(c, location)) return;
  // Path ids replace those of the body, so a body cannot pick another location or move this one to
  // another warehouse.
  location.ID = *location_id;
  location.WarehouseID = *warehouse_id;
  if (auto saved =
          warehouse_service_.UpdateLocation(location, *organization_id);
      !saved) {
    AnswerWriteError(c, saved.error());
    return;
  }
  response::Success(c, location);
}

}  // namespace handler
