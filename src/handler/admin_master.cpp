#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/request_helpers.h"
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
  if (err.Is(service::ErrRecordNotFound)) {
    response::NotFound(c, err.text());
  } else if (err.Is(service::ErrDuplicateWarehouse) ||
             err.Is(service::ErrDuplicateLocation)) {
    response::Error(c, 409, err.text());
  } else {
    response::BadRequest(c, err.text());
  }
}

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
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  Record record;
  if (!bind(c, record)) return;
  record.ID = 0;
  record.OrganizationID = *organization_id;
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
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto id = pathID(c);
  if (!id) return;
  Record record;
  if (!bind(c, record)) return;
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
  rule.CategoryCode.clear();
  rule.CategoryName.clear();
}

}  // namespace

void Handler::ListMaterialCategories(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListCategories(organization_id);
  });
}

void Handler::CreateMaterialCategory(http::Context& c) {
  AnswerCreate<model::MaterialCategory>(
      c, "Material category created successfully",
      [this](model::MaterialCategory& category) {
        return master_data_service_.CreateCategory(category);
      });
}

void Handler::UpdateMaterialCategory(http::Context& c) {
  AnswerUpdate<model::MaterialCategory>(
      c, [this](model::MaterialCategory& category) {
        return master_data_service_.UpdateCategory(category);
      });
}

void Handler::ListUnits(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListUnits(organization_id);
  });
}

void Handler::CreateUnit(http::Context& c) {
  AnswerCreate<model::Unit>(c, "Unit created successfully",
                            [this](model::Unit& unit) {
                              return master_data_service_.CreateUnit(unit);
                            });
}

void Handler::UpdateUnit(http::Context& c) {
  AnswerUpdate<model::Unit>(c, [this](model::Unit& unit) {
    return master_data_service_.UpdateUnit(unit);
  });
}

void Handler::ListCodeRules(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return master_data_service_.ListCodeRules(organization_id);
  });
}

void Handler::CreateCodeRule(http::Context& c) {
  AnswerCreate<model::CodeRule>(
      c, "Code rule created successfully", [this](model::CodeRule& rule) {
        ClearCategoryColumns(rule);
        return master_data_service_.CreateCodeRule(rule);
      });
}

void Handler::UpdateCodeRule(http::Context& c) {
  AnswerUpdate<model::CodeRule>(c, [this](model::CodeRule& rule) {
    ClearCategoryColumns(rule);
    return master_data_service_.UpdateCodeRule(rule);
  });
}

void Handler::GetNextMaterialCode(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  std::optional<int64_t> category_id =
      ParseInt64(c.Query("category_id").value_or(""));
  if (!category_id || *category_id <= 0) {
    response::BadRequest(c, "invalid category_id");
    return;
  }
  auto next =
      master_data_service_.NextMaterialCode(*organization_id, *category_id);
  if (!next) {
    response::InternalError(c, next.error().text());
    return;
  }
  response::Success(c, *next);
}

void Handler::ListPartners(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order = parseListOrder(c, service::kPartnerSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto page = partner_service_.List(
      *organization_id, c.Query("role").value_or(""), paging.limit,
      paging.offset, c.Query("category").value_or(""), *order);
  if (!page) {
    response::BadRequest(c, page.error().text());
    return;
  }
  response::PaginatedSuccess(c, std::move(page->Items), paging.limit,
                             paging.offset, page->Total);
}

void Handler::CreatePartner(http::Context& c) {
  AnswerCreate<model::BusinessPartner>(
      c, "Partner created successfully",
      [this](model::BusinessPartner& p) { return partner_service_.Create(p); });
}

void Handler::UpdatePartner(http::Context& c) {
  AnswerUpdate<model::BusinessPartner>(c, [this](model::BusinessPartner& p) {
    return partner_service_.Update(p);
  });
}

void Handler::ListWarehouses(http::Context& c) {
  AnswerList(c, [this](int64_t organization_id) {
    return warehouse_service_.List(organization_id);
  });
}

void Handler::CreateWarehouse(http::Context& c) {
  AnswerCreate<model::Warehouse>(c, "Warehouse created successfully",
                                 [this](model::Warehouse& warehouse) {
                                   return warehouse_service_.Create(warehouse);
                                 });
}

void Handler::UpdateWarehouse(http::Context& c) {
  AnswerUpdate<model::Warehouse>(c, [this](model::Warehouse& warehouse) {
    return warehouse_service_.Update(warehouse);
  });
}

void Handler::CreateWarehouseLocation(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto warehouse_id = pathID(c);
  if (!warehouse_id) return;
  model::WarehouseLocation location;
  if (!bind(c, location)) return;
  location.ID = 0;
  location.WarehouseID = *warehouse_id;
  if (auto saved =
          warehouse_service_.CreateLocation(location, *organization_id);
      !saved) {
    AnswerWriteError(c, saved.error());
    return;
  }
  response::Created(c, "Location created successfully", location);
}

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
