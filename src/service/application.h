#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "database/pool.h"
#include "database/tx.h"
#include "model/application.h"
#include "model/inventory.h"
#include "repository/application.h"
#include "repository/outbound.h"
#include "repository/stock.h"
#include "repository/warehouse.h"
#include "service/idempotency.h"
#include "service/inventory_scope.h"
#include "service/material.h"
#include "service/order_lines.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrApplicationNotFound{
    "application not found"};
inline constexpr util::ErrorKind ErrApplicationNotPending{
    "application is not pending"};
inline constexpr util::ErrorKind ErrCannotCancelApplication{
    "cannot cancel application"};
inline constexpr util::ErrorKind ErrCannotCancelOthers{
    "cannot cancel others' applications"};

using ApplicationPage = repository::ApplicationPage;
using repository::ApplicationFilter;
using repository::kApplicationSortColumns;

// Material requests: filed by members, cancelled by their requester while
// pending, approved (optionally issuing the goods at once) or rejected by
// administrators.
class ApplicationService {
 public:
  ApplicationService(database::Pool& db, MaterialService& materials)
      : db_(db),
        repository_(db),
        materials_(materials),
        outbound_(db),
        stock_(db),
        warehouses_(db),
        keys_(db) {}

  // The stored application, read in its transaction before the commit: an
  // answer of failure then always means that nothing was stored. With
  // `idempotent` the key and the answer are stored with the application.
  util::Result<model::MaterialApplication> Create(
      int64_t organizationID, int64_t userID,
      const model::CreateApplicationRequest& request,
      IdempotentCreation<model::MaterialApplication>* idempotent = nullptr);
  // The user's own applications, whatever user `filter` names.
  util::Result<ApplicationPage> ListByUser(int64_t organizationID,
                                           int64_t userID,
                                           ApplicationFilter filter,
                                           int64_t limit, int64_t offset,
                                           const repository::ListOrder& order);
  // Every user's applications, whatever user `filter` names.
  util::Result<ApplicationPage> ListAll(int64_t organizationID,
                                        ApplicationFilter filter, int64_t limit,
                                        int64_t offset,
                                        const repository::ListOrder& order);
  // One transaction, run again when the database ends it to break a
  // deadlock. With `autoOutbound` the goods are issued in it too, so all or
  // nothing of the approval is stored; ErrInsufficientStock when a balance
  // does not suffice. The transaction announces the outbound order that
  // issued the goods.
  util::Status Approve(int64_t organizationID, int64_t id, int64_t approverID,
                       bool autoOutbound);
  util::Status Reject(int64_t organizationID, int64_t id,
                      std::string_view reason);
  util::Status Cancel(int64_t organizationID, int64_t id, int64_t userID);

 private:
  // The automatic issue of an approval, inside its transaction: the
  // balances lowered in ascending material order, a completed outbound
  // order for the requester and one stock log per item.
  util::Status ApproveOnce(
      int64_t organizationID, int64_t id, int64_t approverID,
      const std::optional<util::Result<model::InventoryScope>>& scope);
  // The order is linked to the application, under which its lines are
  // booked.
  util::Result<model::OutboundOrder> IssueGoodsTx(
      database::Tx& tx, const model::InventoryScope& scope,
      const model::MaterialApplication& application, int64_t approverID);

  database::Pool& db_;
  repository::ApplicationRepository repository_;
  MaterialService& materials_;
  repository::OutboundRepo outbound_;
  repository::StockRepo stock_;
  repository::WarehouseRepository warehouses_;
  IdempotencyService keys_;
};

}  // namespace service
