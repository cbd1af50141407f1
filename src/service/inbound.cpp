/*
 * Books, changes, removes and reads inbound receipts, keeping balances, warning rules and the
 * stock ledger in step with the order rows. Create checks the lines and resolves the warehouse
 * scope before any booking, builds the order in memory, and then has BookReceiptsTx write
 * everything in one transaction. Update and Delete hand the shared order helpers callbacks that
 * supply the inbound side of the work. The reads go straight to the repository.
 */
#include "service/inbound.h"

#include <utility>

#include "service/inventory_scope.h"
#include "service/order_change.h"
#include "service/order_creation.h"
#include "service/order_lines.h"
#include "service/order_removal.h"

namespace service {
namespace {

// Every line's material, then its threshold, in request order; the first
// failing line decides.
template <typename Request>
util::Result<std::vector<model::Material>> CheckLines(
    MaterialService& materials, int64_t organizationID, const Request& req,
    LineMaterialCheck check) {
  // One material per line, at the line's own index; PrepareReceipt pairs the two by position. A
  // material named on two lines appears twice.
  std::vector<model::Material> found;
  found.reserve(req.Items->size());
  for (const model::InboundItemRequest& line : *req.Items) {
    auto material =
        CheckLineMaterial(materials, organizationID, line.MaterialID, check);
    if (!material) return util::Unexpected(material.error());
    // A missing threshold is accepted and so is zero; a negative one refuses the whole request.
    if (line.WarningStock && line.WarningStock->IsNegative()) {
      return util::Unexpected(util::Error(ErrInvalidWarningStock));
    }
    found.push_back(std::move(*material));
  }
  return found;
}

// The rule a line sets; without a threshold the material's rule stays as
// it is, whatever warning_enabled says.
std::vector<repository::WarningThreshold> ThresholdOf(
    const model::InboundItemRequest& line) {
  if (!line.WarningStock) return {};
  // The result holds at most one rule. A line with a threshold of 5 and no warning_enabled gives a
  // minimum of 5, switched on; an explicit false keeps the threshold but switches the rule off.
  return {{.MaterialID = line.MaterialID,
           .MinimumAvailable = *line.WarningStock,
           .Enabled = line.WarningEnabled.value_or(true)}};
}

}  // namespace

// Sets the line's warning rule and writes its ledger entry under the given order. The caller has
// to raise the balance itself first, as Update does.
util::Status InboundService::bookLineTx(database::Tx& tx,
                                        const model::InventoryScope& scope,
                                        const model::InboundItemRequest& line,
                                        int64_t orderID) {
  if (auto warned = stock_.UpdateWarningStocksTx(tx, scope, ThresholdOf(line));
      !warned) {
    return warned;
  }
  return LogMovementTx(stock_, tx, scope, line.MaterialID, model::kStockLogIn,
                       line.Quantity, model::kOrderTypeInbound, orderID);
}

// Builds the order in memory and writes nothing. The materials must be those CheckLines returned
// for this same request, since they are read by line index with no bounds check. The order's id is
// not set here; it is needed only once the row has been created.
model::InboundOrder InboundService::PrepareReceipt(
    const model::CreateInboundRequest& req, std::string_view operatorName,
    const std::vector<model::Material>& materials,
    const model::InventoryScope& scope) {
  model::InboundOrder built;
  // The receipt is dated by the server's clock at the moment it is built.
  built.InboundDate = util::Time::Now();
  built.Operator = std::string(operatorName);
  built.Handler = req.Handler;
  built.Supplier = req.Supplier;
  built.Remark = req.Remark;
  built.OrganizationID = scope.OrganizationID;
  built.WarehouseID = scope.WarehouseID;
  built.LocationID = scope.LocationID;
  for (size_t i = 0; i < req.Items->size(); ++i) {
    // Code, name, spec and unit are copied from the material that was just checked, so the answer
    // can show them without another read.
    built.Items.push_back({.MaterialID = (*req.Items)[i].MaterialID,
                           .Quantity = (*req.Items)[i].Quantity,
                           .MaterialCode = materials[i].MaterialCode,
                           .MaterialName = materials[i].Name,
                           .MaterialStatus = "",
                           .MaterialSpec = materials[i].Spec,
                           .MaterialUnit = materials[i].Unit});
  }
  return built;
}

// Books a batch of receipts for one scope inside the caller's transaction. reqs[i] and orders[i]
// must describe the same receipt, and the two spans must be equally long. A failed step returns at
// once, and whatever was already written is left for the owner of the transaction to roll back.
util::Status InboundService::BookReceiptsTx(
    database::Tx& tx, const model::InventoryScope& scope,
    std::span<const model::CreateInboundRequest> reqs,
    std::span<model::InboundOrder> orders) {
  // Balance rows in ascending material order, as every other path takes
  // them; rules and ledger lines then in request order, so the later
  // line's threshold wins. Balances and rules take a statement per few
  // hundred lines; the lines' rows and ledger lines, whose ids the answer
  // and the ledger's tallies need, one each.
  std::vector<const model::InboundItemRequest*> lines;
  std::vector<int64_t> material_ids;
  for (const model::CreateInboundRequest& req : reqs) {
    for (const model::InboundItemRequest& line : *req.Items) {
      // Pointers into the caller's requests, which must stay unchanged during the call. The two
      // vectors grow together, so a position in the sorted ids also finds the line.
      lines.push_back(&line);
      material_ids.push_back(line.MaterialID);
    }
  }
  std::vector<repository::StockDelta> deltas;
  deltas.reserve(lines.size());
  // Lines for materials 9, 4 and 9 give deltas for 4, 9 and 9: a repeated material keeps one delta
  // per line and they are not summed here.
  for (size_t position : materialSortedIndexes(material_ids)) {
    deltas.push_back({.MaterialID = lines[position]->MaterialID,
                      .Delta = Units(lines[position]->Quantity)});
  }
  if (auto raised = stock_.UpdateStocksTx(tx, scope, deltas); !raised) {
    return raised;
  }
  std::vector<repository::WarningThreshold> thresholds;
  for (size_t i = 0; i < orders.size(); ++i) {
    // The order row has to come first, because the ledger entries below carry orders[i].ID.
    if (auto created = repository_.CreateTx(tx, orders[i]); !created) {
      return created;
    }
    for (const model::InboundItemRequest& line : *reqs[i].Items) {
      for (repository::WarningThreshold& t : ThresholdOf(line)) {
        thresholds.push_back(std::move(t));
      }
      if (auto logged = LogMovementTx(stock_, tx, scope, line.MaterialID,
                                      model::kStockLogIn, line.Quantity,
                                      model::kOrderTypeInbound, orders[i].ID);
          !logged) {
        return logged;
      }
    }
  }
  // Rules are gathered over the whole batch and written last, in request order. If two lines set
  // thresholds 5 and then 8 for one material, both are passed on and 8 comes second.
  return stock_.UpdateWarningStocksTx(tx, scope, thresholds);
}

util::Result<model::InboundOrder> InboundService::Create(
    int64_t organizationID, const model::CreateInboundRequest& req,
    std::string_view operatorName,
    IdempotentCreation<model::InboundOrder>* idempotent) {
  // The checks run before the booking starts, so a bad line is refused without any write.
  auto materials = CheckLines(materials_, organizationID, req,
                              LineMaterialCheck::kExistsThenActive);
  if (!materials) return util::Unexpected(materials.error());
  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());

  // A single receipt is booked as a batch of one: the spans point at req and order themselves, so
  // the id given to the order shows in the caller's record. The idempotent pointer may be null for
  // a creation without a key.
  return BookOrder(db_, keys_, organizationID, idempotent,
                   model::kOrderTypeInbound,
                   PrepareReceipt(req, operatorName, *materials, *scope),
                   [&](database::Tx& tx, model::InboundOrder& order) {
                     return BookReceiptsTx(tx, *scope, std::span(&req, 1),
                                           std::span(&order, 1));
                   });
}

util::Result<model::InboundOrder> InboundService::GetByID(
    int64_t organizationID, int64_t id) {
  return repository_.GetByID(organizationID, id);
}

util::Result<model::InboundOrder> InboundService::Update(
    int64_t organizationID, int64_t id,
    const model::UpdateInboundRequest& req) {
  // Looked up first, so an unknown order is reported before any fault in the new lines. The record
  // itself is not used further.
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

  // Each balance row is locked before it changes.
  auto lock = [&](database::Tx& tx, int64_t materialID) {
    return stock_.GetStockForUpdateTx(tx, *scope, materialID);
  };
  // The first callback names the order that ledger entries refer to, the second takes an old
  // quantity out of the balance, and the third puts a new line in. For an old quantity of 10 the
  // second applies -10, and for a new line of 4 the third applies 4, a net change of -6.
  return ChangeOrder(
      db_, repository_, stock_, organizationID, id, model::kOrderTypeInbound,
      req,
      [&](database::Tx&) -> util::Result<LedgerReference> {
        return LedgerReference{model::kOrderTypeInbound, id};
      },
      [&](database::Tx& tx, int64_t materialID,
          int64_t oldQuantity) -> util::Status {
        // The value read is not used; the call is made for the row lock, and its failure ends the
        // step.
        if (auto locked = lock(tx, materialID); !locked) {
          return util::Unexpected(locked.error());
        }
        return stock_.UpdateStockTx(tx, *scope, materialID,
                                    -Units(oldQuantity));
      },
      [&](database::Tx& tx, const model::InboundItemRequest& line,
          const LedgerReference&) -> util::Status {
        if (auto locked = lock(tx, line.MaterialID); !locked) {
          return util::Unexpected(locked.error());
        }
        if (auto raised = stock_.UpdateStockTx(tx, *scope, line.MaterialID,
                                               Units(line.Quantity));
            !raised) {
          return raised;
        }
        // The balance is already raised at this point, so what remains is the warning rule and the
        // ledger entry.
        return bookLineTx(tx, *scope, line, id);
      });
}

// Reversals have no lower bound; rows are taken in ascending material order.
util::Result<model::InboundOrder> InboundService::Delete(int64_t organizationID,
                                                         int64_t id) {
  // The scope is passed on as a result without being unwrapped, so a failed lookup is left for
  // RemoveOrder to deal with.
  return RemoveOrder(
      db_, repository_, stock_,
      ResolveInventoryScope(warehouses_, organizationID, true), organizationID,
      id, model::kOrderTypeInbound,
      [&](database::Tx&) -> util::Result<LedgerReference> {
        // The same type and id that BookReceiptsTx logged the lines under, so the reversal refers
        // to the original receipt.
        return LedgerReference{model::kOrderTypeInbound, id};
      },
      -1);
}

util::Result<InboundPage> InboundService::List(
    int64_t organizationID, std::string_view search, int64_t limit,
    int64_t offset, const repository::ListOrder& order) {
  return repository_.List(organizationID, search, limit, offset, order);
}

util::Result<std::vector<model::InboundRecord>> InboundService::GetByMaterialID(
    int64_t organizationID, int64_t materialID) {
  return repository_.GetByMaterialID(organizationID, materialID);
}

}  // namespace service
