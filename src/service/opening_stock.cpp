/*
 * Turns rows of opening stock into inbound receipts in two steps. Plan matches codes to materials,
 * checks every row and, only if none is refused, cuts the rows into receipts; Book then prepares
 * those receipts and books them through BookIdempotently. The plan keeps receipts, materials and
 * verdict orders as parallel lists, one entry per receipt, and Book relies on their sharing an
 * index.
 */
#include "service/opening_stock.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "json/validator.h"
#include "model/inventory.h"
#include "service/inventory_scope.h"
#include "service/order_creation.h"
#include "service/order_lines.h"
#include "service/spreadsheet_import.h"
#include "service/stock_update_event.h"
#include "util/decimal.h"

namespace service {
namespace {

constexpr std::string_view kNotWhole = "quantity must be a whole number";
constexpr std::string_view kNotThreshold =
    "warning_stock must be a decimal number with at most 14 integer and 6 "
    "fractional digits";
// What the threshold column holds: DECIMAL(20,6).
constexpr int kThresholdScale = 6;

// The number a cell carried, as a JSON number or a string holding one;
// nullopt for an absent or empty cell, and `malformed` for anything else.
std::optional<util::Decimal> CellNumber(const json::RawMessage& raw,
                                        bool& malformed) {
  // Both an empty and an unreadable cell return nullopt, so callers must look at this flag before
  // treating the number as absent.
  malformed = false;
  std::string_view text = raw.text;
  if (text.empty() || text == "null") return std::nullopt;
  // A quoted cell loses its quotes and surrounding spaces, so " 12 " reads as 12, and one with
  // only spaces counts as empty rather than malformed.
  if (text.front() == '"') {
    text = text.substr(1, text.size() - 2);
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  std::optional<util::Decimal> number = util::Decimal::Parse(text);
  if (!number) malformed = true;
  return number;
}

// What binding a receipt line answers for a quantity below 1.
std::string QuantityRuleText(int64_t quantity) {
  // The message comes from validating a real line, so it follows the rule of InboundItemRequest.
  // The material id is filled in to leave the quantity as the failing field. The quantity passed
  // must break the rule, since the error is read without a check.
  model::InboundItemRequest line;
  line.MaterialID = 1;
  line.Quantity = quantity;
  return json::Validate(line).error().text();
}

// A row that passed, with what its line needs.
struct CheckedRow {
  model::InboundItemRequest line;
  model::Material material;
};

// Checks rows one at a time and gathers refusals across them. It holds references to the keys and
// materials, which must outlive it.
class RowCheck {
 public:
  RowCheck(const CodeKeys& keys,
           const std::unordered_map<std::string, model::Material>& materials)
      : keys_(keys), materials_(materials) {}

  // The row's line, or nullopt after recording why not.
  std::optional<CheckedRow> Check(size_t index,
                                  const model::OpeningStockRow& row) {
    // All three columns are checked even after one fails, so a row with an unknown code and a
    // quantity of 0 gets two issues. The row passes only if the error count has not grown.
    const size_t before = errors.size();
    CheckedRow checked;
    auto found = materials_.find(keys_.Of(row.MaterialCode));
    if (row.MaterialCode.empty() || found == materials_.end()) {
      refuse(index, "material_code", ErrMaterialNotFound.text);
    } else if (found->second.Status != "active") {
      refuse(index, "material_code", ErrMaterialObsolete.text);
    } else {
      checked.material = found->second;
      checked.line.MaterialID = found->second.ID;
    }
    checkQuantity(index, row, checked.line);
    checkThreshold(index, row, checked.line);
    if (errors.size() != before) return std::nullopt;
    return checked;
  }

  std::vector<model::ImportRowIssue> errors;

 private:
  void refuse(size_t index, std::string_view field, std::string_view message) {
    errors.push_back(Issue(index, field, message));
  }

  void checkQuantity(size_t index, const model::OpeningStockRow& row,
                     model::InboundItemRequest& line) {
    bool malformed = false;
    std::optional<util::Decimal> quantity = CellNumber(row.Quantity, malformed);
    // Malformed comes first because CellNumber also returns nullopt then, which would otherwise be
    // reported as a missing quantity.
    if (malformed || (quantity && quantity->scale() != 0)) {
      refuse(index, "quantity", kNotWhole);
      return;
    }
    // A missing quantity is reported like 0, and every negative one like -1.
    if (!quantity || *quantity < util::Decimal::FromInt(1)) {
      refuse(index, "quantity",
             QuantityRuleText(quantity && quantity->IsNegative() ? -1 : 0));
      return;
    }
    if (*quantity > util::Decimal::FromInt(model::kMaxLineQuantity)) {
      refuse(index, "quantity",
             fmt::format("quantity must not be greater than {}",
                         model::kMaxLineQuantity));
      return;
    }
    // Only whole numbers from 1 to kMaxLineQuantity get this far.
    line.Quantity = std::stoll(quantity->ToString());
  }

  void checkThreshold(size_t index, const model::OpeningStockRow& row,
                      model::InboundItemRequest& line) {
    bool malformed = false;
    std::optional<util::Decimal> threshold =
        CellNumber(row.WarningStock, malformed);
    // DECIMAL(20,6) leaves 14 integer digits: 99999999999999.999999 passes, 100000000000000 is
    // refused.
    static const util::Decimal bound = *util::Decimal::Parse("1e14");
    if (malformed || (threshold && (threshold->scale() > kThresholdScale ||
                                    *threshold >= bound))) {
      refuse(index, "warning_stock", kNotThreshold);
    } else if (threshold && threshold->IsNegative()) {
      refuse(index, "warning_stock", ErrInvalidWarningStock.text);
    } else {
      // An empty cell is no error; the line is left without a threshold.
      line.WarningStock = threshold;
    }
  }

  const CodeKeys& keys_;
  const std::unordered_map<std::string, model::Material>& materials_;
};

}  // namespace

util::Result<OpeningStockPlan> OpeningStockService::Plan(
    int64_t organizationID, const std::vector<model::OpeningStockRow>& rows,
    bool dryRun) {
  OpeningStockPlan plan;
  // Only recorded in the verdict; a dry run goes through the same checks and gets the same plan.
  plan.verdict.DryRun = dryRun;
  plan.verdict.Total = static_cast<int64_t>(rows.size());

  CodeKeys keys(db_);
  std::vector<std::string> codes;
  codes.reserve(rows.size());
  for (const model::OpeningStockRow& row : rows) {
    codes.push_back(row.MaterialCode);
  }
  // Keys are learned for the codes before Of is asked about them, here and again below for the
  // stored codes.
  if (auto learned = keys.Learn(codes); !learned) {
    return util::Unexpected(learned.error());
  }
  std::vector<std::string> asked;
  std::unordered_set<std::string> seen;
  for (const std::string& code : codes) {
    // Codes with the same key are looked up once, in the spelling that came first; empty codes are
    // left out and refused later by RowCheck.
    if (!code.empty() && seen.insert(keys.Of(code)).second) {
      asked.push_back(code);
    }
  }
  auto found = lookups_.MaterialsByCode(organizationID, asked);
  if (!found) return util::Unexpected(found.error());
  std::vector<std::string> stored;
  for (const model::Material& material : *found) {
    stored.push_back(material.MaterialCode);
  }
  // Stored codes may be spelled differently from the sheet's, so they are keyed the same way
  // before rows are matched to them.
  if (auto learned = keys.Learn(stored); !learned) {
    return util::Unexpected(learned.error());
  }
  std::unordered_map<std::string, model::Material> materials;
  for (model::Material& material : *found) {
    std::string key = keys.Of(material.MaterialCode);
    // If two stored materials share a key, emplace keeps the first.
    materials.emplace(std::move(key), std::move(material));
  }

  RowCheck check(keys, materials);
  std::vector<CheckedRow> checked;
  checked.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto row = check.Check(i, rows[i])) checked.push_back(std::move(*row));
  }
  // One refused row stops the whole sheet: the plan then carries the errors but no receipts,
  // orders or resolved scope.
  if (!check.errors.empty()) {
    plan.verdict.Errors = std::move(check.errors);
    return plan;
  }

  auto scope = ResolveInventoryScope(warehouses_, organizationID, true);
  if (!scope) return util::Unexpected(scope.error());
  plan.scope = *scope;

  // Rows in order, a receipt per kMaxOrderLines of them.
  const size_t count =
      (checked.size() + model::kMaxOrderLines - 1) / model::kMaxOrderLines;
  // The count is rounded up. With a limit of 200, 450 rows would give 3 receipts, the last holding
  // rows 401 to 450; no rows give none.
  plan.receipts.resize(count);
  plan.materials.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t first = k * model::kMaxOrderLines;
    const size_t end = std::min(checked.size(), first + model::kMaxOrderLines);
    model::CreateInboundRequest& receipt = plan.receipts[k];
    receipt.Supplier = std::string(model::kOpeningStockRemark);
    receipt.Remark =
        count == 1 ? std::string(model::kOpeningStockRemark)
                   : fmt::format("{}（{}/{}）", model::kOpeningStockRemark,
                                 k + 1, count);
    receipt.Items.emplace();
    for (size_t i = first; i < end; ++i) {
      receipt.Items->push_back(checked[i].line);
      // Pushed together with the line, so materials[k][n] belongs to item n of receipt k.
      plan.materials[k].push_back(std::move(checked[i].material));
    }
    model::OpeningStockOrder& order = plan.verdict.Orders.emplace_back();
    // Row numbers start at 1 and include both ends. Positions in checked equal positions in the
    // sheet, because a single dropped row would have ended the plan above.
    order.FirstRow = static_cast<int64_t>(first + 1);
    order.LastRow = static_cast<int64_t>(end);
    order.Lines = static_cast<int64_t>(end - first);
  }
  return plan;
}

util::Result<model::OpeningStockResult> OpeningStockService::Book(
    int64_t organizationID, const OpeningStockPlan& plan,
    std::string_view operatorName,
    IdempotentCreation<model::OpeningStockResult>* idempotent) {
  // The person who books the opening balance handles its receipts.
  std::vector<model::CreateInboundRequest> receipts = plan.receipts;
  // Works on copies, as the plan is const and the handler is only known now.
  model::OpeningStockResult built = plan.verdict;
  for (size_t k = 0; k < receipts.size(); ++k) {
    receipts[k].Handler = std::string(operatorName);
    built.Booked.push_back(inbound_.PrepareReceipt(
        receipts[k], operatorName, plan.materials[k], plan.scope));
  }
  return BookIdempotently(
      db_, keys_, organizationID, idempotent, built,
      [&](database::Tx& tx, model::OpeningStockResult& booking) {
        // On failure this returns before any order is filled in or stock update announced.
        if (auto booked = inbound_.BookReceiptsTx(tx, plan.scope, receipts,
                                                  booking.Booked);
            !booked) {
          return booked;
        }
        for (size_t k = 0; k < booking.Booked.size(); ++k) {
          booking.Booked[k].Status = model::kOrderStatusCompleted;
          // IDs and receipt numbers are copied only after booking has succeeded, so the verdict's
          // orders name the booked receipts.
          booking.Orders[k].ID = booking.Booked[k].ID;
          booking.Orders[k].InboundNo = booking.Booked[k].InboundNo;
          // Announced through the same transaction, after the status is set, so that the event
          // carries the completed receipt.
          AnnounceStockUpdateTx(tx, organizationID, model::kOrderTypeInbound,
                                booking.Booked[k].ID, booking.Booked[k]);
        }
        return util::Status();
      });
}

}  // namespace service
