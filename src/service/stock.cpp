/*
 * Answers stock queries by adding to the repository's rows what they do not carry: a status on
 * each stock row, and a signed change with the balance before it on each log row. Totals go from
 * the repository through ClassifyStock to the caller. Logs go through readLedger, which runs the
 * query inside one snapshot transaction and converts the page after the commit. Balance details
 * and warning settings pass straight through.
 */
#include "service/stock.h"

#include <utility>

#include "database/errors.h"

namespace service {
namespace {

// Takes the repository's result whole so that callers can wrap the query directly; an error passes
// through untouched.
util::Result<StockPage> classifyAll(util::Result<StockPage> page) {
  if (page) {
    for (model::Stock& stock : page->Items) {
      stock.StockStatus = ClassifyStock(stock.TotalOnHand, stock.WarningStock,
                                        stock.WarningEnabled);
    }
  }
  return page;
}

// The log holds an unsigned quantity and the balance after the movement, so the balance before it
// is worked backwards. An outbound 5 with a running balance of 12 gives a change of -5, 12 - (-5)
// = 17 before and 12 after.
model::StockLogResponse ToResponse(const model::StockLogEntry& log) {
  util::Decimal change = signedChangeQuantity(log.Type, log.Quantity);
  return model::StockLogResponse{
      .ID = log.ID,
      .MaterialID = log.MaterialID,
      .ChangeType = std::string(log.Type == model::kStockLogIn
                                    ? model::kOrderTypeInbound
                                    : model::kOrderTypeOutbound),
      .ChangeQuantity = change,
      .BeforeQuantity = log.RunningBalance - change,
      .AfterQuantity = log.RunningBalance,
      .ReferenceID = log.RelatedOrderID,
      .ReferenceType = log.RelatedOrderType,
      .CreatedAt = log.CreatedAt,
      .MaterialCode = log.MaterialCode,
      .MaterialName = log.MaterialName,
      .ReferenceNo =
          model::ReferenceNo(log.RelatedOrderType, log.RelatedOrderID),
  };
}

// Total is carried over from the repository's page, not recounted from the items on it.
StockLogResponsePage ToResponses(const repository::StockLogPage& page) {
  StockLogResponsePage responses;
  responses.Total = page.Total;
  responses.Items.reserve(page.Items.size());
  for (const model::StockLogEntry& log : page.Items) {
    responses.Items.push_back(ToResponse(log));
  }
  return responses;
}

}  // namespace

std::string ClassifyStock(const util::Decimal& totalOnHand,
                          const util::Decimal& warningStock,
                          bool warningEnabled) {
  // The conditional applies to the whole condition. With the warning enabled and a threshold of
  // 10, a total of 10 is "low" and 11 is "normal"; with it disabled, even 0 is "normal".
  return warningEnabled && totalOnHand <= warningStock ? "low" : "normal";
}

util::Decimal signedChangeQuantity(std::string_view type, int64_t quantity) {
  util::Decimal change = util::Decimal::FromInt(quantity);
  // Any type other than the "in" one counts as outgoing, the same split ToResponse makes for
  // ChangeType, so sign and label agree.
  return type == model::kStockLogIn ? change : -change;
}

util::Result<StockPage> StockService::GetAllStock(int64_t organizationID,
                                                  std::string_view search,
                                                  std::string_view category,
                                                  int64_t limit,
                                                  int64_t offset) {
  return classifyAll(
      repository_.GetAllStock(organizationID, search, category, limit, offset));
}

util::Result<model::Stock> StockService::GetByMaterialID(int64_t organizationID,
                                                         int64_t materialID) {
  auto stock = repository_.GetByMaterialID(organizationID, materialID);
  // Classified here because classifyAll handles only pages; an error is returned as the repository
  // gave it.
  if (stock) {
    stock->StockStatus = ClassifyStock(stock->TotalOnHand, stock->WarningStock,
                                       stock->WarningEnabled);
  }
  return stock;
}

util::Result<StockPage> StockService::GetWarningStock(int64_t organizationID,
                                                      int64_t limit,
                                                      int64_t offset) {
  return classifyAll(
      repository_.GetWarningStock(organizationID, limit, offset));
}

// A movement committed between the page and the sums would shift every
// running balance on it; one snapshot keeps them to one moment.
template <typename Read>
util::Result<StockLogResponsePage> StockService::readLedger(Read&& read) {
  // This template can be defined here rather than in the header because it is private and its
  // callers, the two log queries below, are in the same file.
  auto tx = db_.BeginSnapshotTx();
  if (!tx) return util::Unexpected(tx.error());
  util::Result<repository::StockLogPage> page = read(*tx);
  if (!page) return util::Unexpected(page.error());
  // The page is handed out only if the transaction ends cleanly; a failed commit returns its error
  // instead of the rows already read.
  if (auto ended = tx->Commit(); !ended) {
    return util::Unexpected(ended.error());
  }
  return ToResponses(*page);
}

util::Result<StockLogResponsePage> StockService::GetLogsByMaterialID(
    int64_t organizationID, int64_t materialID, int64_t limit, int64_t offset) {
  // Capturing by reference is sound because readLedger calls the lambda before it returns and does
  // not keep it.
  return readLedger([&](database::Tx& tx) {
    return repository_.GetLogsByMaterialIDTx(tx, organizationID, materialID,
                                             limit, offset);
  });
}

util::Result<StockLogResponsePage> StockService::GetAllLogs(
    int64_t organizationID, int64_t limit, int64_t offset) {
  return readLedger([&](database::Tx& tx) {
    return repository_.GetAllLogsWithBalanceTx(tx, organizationID, limit,
                                               offset);
  });
}

util::Result<bool> StockService::MaterialExists(int64_t organizationID,
                                                int64_t materialID) {
  auto stock = repository_.GetByMaterialID(organizationID, materialID);
  if (stock) return true;
  // Only the no-rows error means the material is absent. Any other error is passed on, so that a
  // failed query is not mistaken for a missing material.
  if (stock.error().Is(database::ErrNoRows)) return false;
  return util::Unexpected(stock.error());
}

util::Result<std::vector<model::InventoryBalanceDetail>>
StockService::GetInventoryBalanceDetails(int64_t organizationID,
                                         int64_t materialID) {
  return repository_.GetInventoryBalanceDetails(organizationID, materialID);
}

util::Status StockService::UpdateWarningStock(
    const model::InventoryScope& scope, int64_t materialID,
    const util::Decimal& minimumAvailable, bool enabled) {
  // Goes through stock_, whereas the queries above use repository_.
  return stock_.UpdateWarningStock(scope, materialID, minimumAvailable,
                                   enabled);
}

}  // namespace service
