#include "service/inbound.h"

#include <utility>

#include "service/deadlock_retry.h"
#include "service/inventory_scope.h"
#include "service/order_lines.h"
#include "service/order_removal.h"

namespace service {
namespace {

util::Decimal Units(int64_t quantity) {
  return util::Decimal::FromInt(quantity);
}

// Every line's material, then its threshold, in request order; the first
// failing line decides.
template <typename Request>
util::Result<std::vector<model::Material>> CheckLines(
    MaterialService& materials, int64_t organizationID, const Request& req,
    LineMaterialCheck check) {
  std::vector<model::Material> found;
  found.reserve(req.Items->size());
  for (const model::InboundItemRequest& line : *req.Items) {
    auto material =
        CheckLineMaterial(materials, organizationID, line.MaterialID, check);
    if (!material) return util::Unexpected(material.error());
    if (line.WarningStock && line.WarningStock->IsNegative()) {
      return util::Unexpected(util::Error(ErrInvalidWarningStock));
    }
    found.push_back(std::move(*material));
  }
  return found;
}

}  // namespace

util::Status InboundService::receiveLineTx(
    database::Tx& tx, const model::InventoryScope& scope,
    const model::InboundItemRequest& line, int64_t orderID) {
  if (auto raised = stock_.UpdateStockTx(tx, scope, line.MaterialID,
                                         Units(line.Quantity));
      !raised) {
    return raised;
  }
  // Without a threshold the material's rule stays as it is.
  if (line.WarningStock) {
    if (auto warned = stock_.UpdateWarningStockTx(
            tx, scope, line.MaterialID, *line.WarningStock,
            line.WarningEnabled.value_or(true));
        !warned) {
      return warned;
    }
  }
  return LogMovementTx(stock_, tx, scope, line.MaterialID, model::kStockLogIn,
                       line.Quantity, model::kOrderTypeInbound, orderID);
}

util::Result<model::InboundOrder> InboundService::Create(
    int64_t organizationID, const model::CreateInboundRequest& req,
    std::string_view operatorName) {
  model::InboundOrder built;
  built.InboundDate = util::Time::Now();
  built.Operator = std::string(operatorName);
  built.Handler = req.Handler;
  built.Supplier = req.Supplier;
  built.Remark = req.Remark;

  auto materials = CheckLines(materials_, organizationID, req,
                              LineMaterialCheck::kExistsThenActive);
  if (!materials) return util::Unexpected(materials.error());
  for (size_t i = 0; i < req.Items->size(); ++i) {
    built.Items.push_back({.MaterialID = (*req.Items)[i].MaterialID,
                           .Quantity = (*req.Items)[i].Quantity,
                           .MaterialCode = (*materials)[i].MaterialCode,
                           .MaterialName = (*materials)[i].Name,
                           .MaterialStatus = "",
                           .MaterialSpec = (*materials)[i].Spec,
                           .MaterialUnit = (*materials)[i].Unit});
  }

  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());
  built.OrganizationID = organizationID;
  built.WarehouseID = scope->WarehouseID;
  built.LocationID = scope->LocationID;

  // Balances change in line order, so requests with the same materials in
  // other orders may deadlock; the loser runs again.
  return RetryOnDeadlock([&]() -> util::Result<model::InboundOrder> {
    model::InboundOrder order = built;
    auto tx = db_.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    if (auto created = repository_.CreateTx(*tx, order); !created) {
      return util::Unexpected(created.error());
    }
    for (size_t i = 0; i < req.Items->size(); ++i) {
      if (auto received = receiveLineTx(*tx, *scope, (*req.Items)[i], order.ID);
          !received) {
        return util::Unexpected(received.error());
      }
    }
    if (auto committed = tx->Commit(); !committed) {
      return util::Unexpected(committed.error());
    }
    order.Status = "completed";
    return order;
  });
}

util::Result<model::InboundOrder> InboundService::GetByID(
    int64_t organizationID, int64_t id) {
  return repository_.GetByID(organizationID, id);
}

util::Result<model::InboundOrder> InboundService::Update(
    int64_t organizationID, int64_t id,
    const model::UpdateInboundRequest& req) {
  if (auto current = repository_.GetByID(organizationID, id); !current) {
    return util::Unexpected(current.error());
  }
  if (auto checked = CheckLines(materials_, organizationID, req,
                                LineMaterialCheck::kActiveOnly);
      !checked) {
    return util::Unexpected(checked.error());
  }
  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());

  std::vector<int64_t> new_materials;
  for (const model::InboundItemRequest& line : *req.Items) {
    new_materials.push_back(line.MaterialID);
  }

  return RetryOnDeadlock([&]() -> util::Result<model::InboundOrder> {
    auto tx = db_.BeginTx();
    if (!tx) return util::Unexpected(tx.error());
    auto old = repository_.GetByIDForUpdateTx(*tx, organizationID, id);
    if (!old) return util::Unexpected(old.error());
    if (auto removed = stock_.DeleteLogsTx(*tx, organizationID,
                                           model::kOrderTypeInbound, id);
        !removed) {
      return util::Unexpected(removed.error());
    }
    if (auto updated = repository_.UpdateTx(*tx, organizationID, id, req);
        !updated) {
      return util::Unexpected(updated.error());
    }

    std::vector<MaterialQuantity> old_lines;
    for (const model::InboundItem& item : old->Items) {
      old_lines.push_back({item.MaterialID, item.Quantity});
    }
    for (const MaterialChange& change :
         PlanMaterialChanges(old_lines, new_materials)) {
      auto lock = [&]() {
        return stock_.GetStockForUpdateTx(*tx, *scope, change.MaterialID);
      };
      if (change.OldQuantity > 0) {
        if (auto locked = lock(); !locked) {
          return util::Unexpected(locked.error());
        }
        if (auto reversed = stock_.UpdateStockTx(*tx, *scope, change.MaterialID,
                                                 -Units(change.OldQuantity));
            !reversed) {
          return util::Unexpected(reversed.error());
        }
      }
      for (size_t position : change.NewLines) {
        const model::InboundItemRequest& line = (*req.Items)[position];
        if (auto locked = lock(); !locked) {
          return util::Unexpected(locked.error());
        }
        if (auto received = receiveLineTx(*tx, *scope, line, id); !received) {
          return util::Unexpected(received.error());
        }
      }
    }

    auto changed = repository_.GetByIDTx(*tx, organizationID, id);
    if (!changed) return util::Unexpected(changed.error());
    if (auto committed = tx->Commit(); !committed) {
      return util::Unexpected(committed.error());
    }
    return changed;
  });
}

// Reversals follow the stored lines, not sorted, and have no lower bound.
util::Status InboundService::Delete(int64_t organizationID, int64_t id) {
  return RemoveOrder(
      db_, repository_, stock_,
      ResolveInventoryScope(warehouses_, organizationID, true), organizationID,
      id, model::kOrderTypeInbound,
      [&](database::Tx& tx, const model::InventoryScope& scope,
          const std::vector<model::InboundItem>& lines) -> util::Status {
        for (const model::InboundItem& line : lines) {
          if (auto reversed = stock_.UpdateStockTx(tx, scope, line.MaterialID,
                                                   -Units(line.Quantity));
              !reversed) {
            return reversed;
          }
        }
        return {};
      });
}

util::Result<InboundPage> InboundService::List(int64_t organizationID,
                                               std::string_view search,
                                               int64_t limit, int64_t offset) {
  return repository_.List(organizationID, search, limit, offset);
}

util::Result<std::vector<model::InboundRecord>> InboundService::GetByMaterialID(
    int64_t organizationID, int64_t materialID) {
  return repository_.GetByMaterialID(organizationID, materialID);
}

}  // namespace service
