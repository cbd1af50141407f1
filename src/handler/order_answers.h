#pragma once

// What the inbound and outbound handlers share: the reads, which differ
// only in their texts, and one mapping of the changing operations' errors.

#include <cstdint>
#include <optional>
#include <string_view>

#include "handler/idempotent_creation.h"
#include "handler/request_helpers.h"
#include "http/context.h"
#include "response/response.h"
#include "util/error.h"

namespace handler {

struct OrderTexts {
  std::string_view invalid_id;  // 400 for an unparsable :id
  std::string_view not_found;   // 404
  std::string_view created;
  std::string_view deleted;
};

std::optional<int64_t> OrderID(http::Context& c, const OrderTexts& texts);

// Create, update and delete: a missing order 404, a refused line 400, an
// unusable warehouse 409, anything else 500 with its text.
void AnswerOrderError(http::Context& c, const util::Error& err,
                      const OrderTexts& texts);

template <typename Service>
void ListOrders(http::Context& c, Service& service) {
  auto order = parseListOrder(c, Service::kSortColumns);
  if (!order) return;
  Paging paging = ParsePaging(c);
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  AnswerPage(c,
             service.List(*organization_id, c.Query("search").value_or(""),
                          paging.limit, paging.offset, *order),
             paging);
}

template <typename Service>
void GetOrder(http::Context& c, Service& service, const OrderTexts& texts) {
  auto id = OrderID(c, texts);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  auto order = service.GetByID(*organization_id, *id);
  if (!order) {
    AnswerOrderError(c, order.error(), texts);
    return;
  }
  response::Success(c, *order);
}

// Runs `create(idempotent)` once per Idempotency-Key and answers 201.
template <typename Order, typename Create>
void CreateOrder(http::Context& c, service::IdempotencyService& keys,
                 int64_t organizationID, const OrderTexts& texts,
                 Create&& create) {
  CreateIdempotently<Order>(
      c, keys, organizationID, 201, texts.created, create,
      [&](const util::Error& err) { AnswerOrderError(c, err, texts); });
}

template <typename Order>
void AnswerOrderChanged(http::Context& c, const util::Result<Order>& order,
                        const OrderTexts& texts) {
  if (!order) {
    AnswerOrderError(c, order.error(), texts);
    return;
  }
  response::Success(c, *order);
}

// The lines of one material; `guard` answers and returns false unless the
// material is the organization's.
template <typename Service, typename Guard>
void OrdersByMaterial(http::Context& c, Service& service, Guard&& guard) {
  auto material_id = parseIDParam(c, "materialId", "invalid material id");
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (!guard(*organization_id, *material_id)) return;
  auto records = service.GetByMaterialID(*organization_id, *material_id);
  if (!records) {
    response::InternalError(c, records.error().text());
    return;
  }
  response::Success(c, *records);
}

template <typename Service>
void DeleteOrder(http::Context& c, Service& service, const OrderTexts& texts) {
  auto id = OrderID(c, texts);
  if (!id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  if (auto done = service.Delete(*organization_id, *id); !done) {
    AnswerOrderError(c, done.error(), texts);
    return;
  }
  response::SuccessWithMessage(c, texts.deleted);
}

}  // namespace handler
