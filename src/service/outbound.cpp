/*
 * Runs outbound orders, which take goods out of stock and leave a ledger line for each order line.
 * Create and Update first check materials and stock on plain reads to refuse a request early;
 * inside the transaction deductTx then decides whether the stock suffices. The shared order
 * templates own that transaction and may run the lambdas passed to them again after a deadlock, so
 * these must write only through the given tx and record. Balances, order and ledger lines are
 * committed together or not at all.
 */
#include "service/outbound.h"

#include <string>
#include <utility>

#include "repository/outbound_application.h"
#include "service/inventory_scope.h"
#include "service/order_change.h"
#include "service/order_creation.h"
#include "service/order_lines.h"
#include "service/order_removal.h"

namespace service {
namespace {

// The advisory check of one line against the stock found outside any
// transaction (plus what the order being changed already holds).
util::Status CheckAvailable(repository::StockRepo& stock,
                            const model::InventoryScope& scope,
                            int64_t materialID, int64_t quantity,
                            int64_t held) {
  auto on_hand = stock.GetStock(scope, materialID);
  if (!on_hand) return util::Unexpected(on_hand.error());
  // With 3 on hand and 5 held, a line of 8 passes and one of 9 is refused. No row is locked, so
  // the stock may have changed by the time of the deduction.
  if (*on_hand + Units(held) < Units(quantity)) {
    return util::Unexpected(util::Error(ErrInsufficientStock));
  }
  return {};
}

}  // namespace

util::Status OutboundService::deductTx(database::Tx& tx,
                                       const model::InventoryScope& scope,
                                       int64_t materialID, int64_t quantity) {
  auto deducted = stock_.DeductStockTx(tx, scope, materialID, Units(quantity));
  // The repository's shortage is reported as the same kind that CheckAvailable uses, so callers
  // handle one error wherever the shortage is found; other errors pass through unchanged.
  if (!deducted && deducted.error().Is(repository::ErrInsufficientStock)) {
    return util::Unexpected(util::Error(ErrInsufficientStock));
  }
  return deducted;
}

util::Result<LedgerReference> OutboundService::ledgerReferenceTx(
    database::Tx& tx, int64_t organizationID, int64_t id) {
  auto application = repository::IssuingApplicationTx(tx, organizationID, id);
  if (!application) return util::Unexpected(application.error());
  // An id above 0 is the application that issued this order, and the ledger lines carry that id:
  // order 40 issued by application 12 gives 12, not 40. Looking under the order's own id would
  // miss them when they are deleted.
  if (*application > 0) {
    return LedgerReference{model::kOrderTypeApplication, *application};
  }
  return LedgerReference{model::kOrderTypeOutbound, id};
}

util::Result<model::OutboundOrder> OutboundService::Create(
    int64_t organizationID, const model::CreateOutboundRequest& req,
    std::string_view operatorName,
    IdempotentCreation<model::OutboundOrder>* idempotent) {
  // This record is a template: each attempt of the transaction works on a fresh copy, so nothing
  // from a rolled-back attempt leaks into the next.
  model::OutboundOrder built;
  built.OutboundDate = util::Time::Now();
  built.Operator = std::string(operatorName);
  built.Handler = std::string(operatorName);
  built.Receiver = req.Receiver;
  built.Remark = req.Remark;

  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());
  built.OrganizationID = organizationID;
  built.WarehouseID = scope->WarehouseID;
  built.LocationID = scope->LocationID;

  std::vector<int64_t> material_ids;
  for (const model::OutboundItemRequest& line : *req.Items) {
    auto material =
        CheckLineMaterial(materials_, organizationID, line.MaterialID,
                          LineMaterialCheck::kExistsThenActive);
    if (!material) return util::Unexpected(material.error());
    // Each line is compared with the stock on its own: with 10 on hand, two lines of 6 of one
    // material both pass here, and their sum is settled by the deductions in the transaction.
    if (auto available =
            CheckAvailable(stock_, *scope, line.MaterialID, line.Quantity, 0);
        !available) {
      return util::Unexpected(available.error());
    }
    // The answer comes from this record and not from a second read of the order, so the material's
    // details are filled in here.
    built.Items.push_back({.MaterialID = line.MaterialID,
                           .Quantity = line.Quantity,
                           .MaterialCode = material->MaterialCode,
                           .MaterialName = material->Name,
                           .MaterialStatus = "",
                           .MaterialSpec = material->Spec,
                           .MaterialUnit = material->Unit});
    material_ids.push_back(line.MaterialID);
  }

  return BookOrder(
      db_, keys_, organizationID, idempotent, model::kOrderTypeOutbound, built,
      [&](database::Tx& tx, model::OutboundOrder& order) -> util::Status {
        // Lines for materials 9 and 4 are deducted as 4, then 9, whatever order the request has.
        // Deducting comes first, so a shortage ends the attempt before the order is written.
        for (size_t position : materialSortedIndexes(material_ids)) {
          const model::OutboundItemRequest& line = (*req.Items)[position];
          if (auto deducted =
                  deductTx(tx, *scope, line.MaterialID, line.Quantity);
              !deducted) {
            return util::Unexpected(deducted.error());
          }
        }
        if (auto created = repository_.CreateTx(tx, order); !created) {
          return util::Unexpected(created.error());
        }
        // The ledger lines carry order.ID, so they have to wait until CreateTx has stored the
        // order.
        for (const model::OutboundItemRequest& line : *req.Items) {
          if (auto logged = LogMovementTx(stock_, tx, *scope, line.MaterialID,
                                          model::kStockLogOut, line.Quantity,
                                          model::kOrderTypeOutbound, order.ID);
              !logged) {
            return util::Unexpected(logged.error());
          }
        }
        // BookOrder sets the completed status and announces the order after this returns, still in
        // the same transaction.
        return {};
      });
}

util::Result<model::OutboundOrder> OutboundService::GetByID(
    int64_t organizationID, int64_t id) {
  return repository_.GetByID(organizationID, id);
}

util::Result<model::OutboundOrder> OutboundService::Update(
    int64_t organizationID, int64_t id, model::UpdateOutboundRequest req,
    std::string_view operatorName) {
  // This read takes no lock and serves only the early checks. ChangeOrder reads the order again
  // under a lock, and the quantities put back come from that second read.
  auto current = repository_.GetByID(organizationID, id);
  if (!current) return util::Unexpected(current.error());
  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());

  for (const model::OutboundItemRequest& line : *req.Items) {
    auto material =
        CheckLineMaterial(materials_, organizationID, line.MaterialID,
                          LineMaterialCheck::kExistsThenActive);
    if (!material) return util::Unexpected(material.error());
    // What the order holds of the material: every stored line of it, as
    // the transaction puts them all back.
    int64_t held = 0;
    for (const model::OutboundItem& item : current->Items) {
      if (item.MaterialID == line.MaterialID) held += item.Quantity;
    }
    // The whole held amount counts for each new line of the material, so several such lines can
    // pass here and still exceed the stock together; the deductions settle that.
    if (auto available = CheckAvailable(stock_, *scope, line.MaterialID,
                                        line.Quantity, held);
        !available) {
      return util::Unexpected(available.error());
    }
  }
  // `req` is this method's own copy, so the caller's request keeps its values. The names must be
  // set before ChangeOrder, which passes the request on to UpdateTx.
  req.Handler = std::string(operatorName);
  req.Operator = std::string(operatorName);

  // Putting back before taking out lets a change reuse what its own old
  // lines held.
  return ChangeOrder(
      db_, repository_, stock_, organizationID, id, model::kOrderTypeOutbound,
      req,
      [&](database::Tx& tx) {
        // ChangeOrder deletes the old ledger lines under this reference and hands it to the lambda
        // that writes the new ones, so an order issued by an application stays booked under that
        // application.
        return ledgerReferenceTx(tx, organizationID, id);
      },
      [&](database::Tx& tx, int64_t materialID, int64_t oldQuantity) {
        // Called at most once per material in an attempt, with the sum of its old lines and only
        // when that is above 0: old lines of 2 and 4 arrive as one 6.
        return stock_.UpdateStockTx(tx, *scope, materialID, Units(oldQuantity));
      },
      [&](database::Tx& tx, const model::OutboundItemRequest& line,
          const LedgerReference& reference) -> util::Status {
        // A shortage returns before the ledger line is written, and ChangeOrder then leaves
        // without committing, which also undoes the quantities already put back. The order's id
        // exists already, so each line can be logged right after its deduction, unlike in Create.
        if (auto deducted =
                deductTx(tx, *scope, line.MaterialID, line.Quantity);
            !deducted) {
          return deducted;
        }
        return LogMovementTx(stock_, tx, *scope, line.MaterialID,
                             model::kStockLogOut, line.Quantity,
                             reference.OrderType, reference.OrderID);
      });
}

util::Result<model::OutboundOrder> OutboundService::Delete(
    int64_t organizationID, int64_t id) {
  // The scope is handed over as a result, error included, so RemoveOrder decides when to report
  // it. The final 1 is the sign of the undo: a stored line of 5 raises the balance by 5.
  return RemoveOrder(
      db_, repository_, stock_,
      ResolveInventoryScope(warehouses_, organizationID, true), organizationID,
      id, model::kOrderTypeOutbound,
      [&](database::Tx& tx) {
        return ledgerReferenceTx(tx, organizationID, id);
      },
      1);
}

util::Result<OutboundPage> OutboundService::List(
    int64_t organizationID, std::string_view search, int64_t limit,
    int64_t offset, const repository::ListOrder& order) {
  return repository_.List(organizationID, search, limit, offset, order);
}

util::Result<std::vector<model::OutboundRecord>>
OutboundService::GetByMaterialID(int64_t organizationID, int64_t materialID) {
  return repository_.GetByMaterialID(organizationID, materialID);
}

}  // namespace service
