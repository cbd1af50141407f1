#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/raw_message.h"
#include "json/record.h"
#include "model/inbound.h"
#include "model/spreadsheet_import.h"

namespace model {

// The remark of the receipts an opening balance becomes.
inline constexpr std::string_view kOpeningStockRemark = "期初库存";

// One material's opening quantity. Quantity and threshold are taken as a
// number or as text holding one, so that a bad cell is reported with its
// row instead of refusing the body.
struct OpeningStockRow {
  std::string MaterialCode;
  json::RawMessage Quantity;      // a whole number from 1
  json::RawMessage WarningStock;  // optional; sets the low-stock threshold
};
BOOST_DESCRIBE_STRUCT(OpeningStockRow, (),
                      (MaterialCode, Quantity, WarningStock))
constexpr auto JsonRecord(const OpeningStockRow*) {
  return json::Record("OpeningStockRow");
}

struct OpeningStockRequest {
  std::optional<std::vector<OpeningStockRow>> Rows;  // present once bound
  bool DryRun = false;
};
BOOST_DESCRIBE_STRUCT(OpeningStockRequest, (), (Rows, DryRun))
constexpr auto JsonRecord(const OpeningStockRequest*) {
  return json::Record("OpeningStockRequest",
                      {{"Rows", R"(binding:"required,min=1")"}});
}

// One receipt of an opening balance: rows first_row to last_row, in order.
// Id and number are empty in a dry run.
struct OpeningStockOrder {
  int64_t ID = 0;
  std::string InboundNo;
  int64_t FirstRow = 0;
  int64_t LastRow = 0;
  int64_t Lines = 0;
};
BOOST_DESCRIBE_STRUCT(OpeningStockOrder, (),
                      (ID, InboundNo, FirstRow, LastRow, Lines))

struct OpeningStockResult {
  bool DryRun = false;
  int64_t Total = 0;
  std::vector<OpeningStockOrder> Orders;
  std::vector<ImportRowIssue> Errors;
  // The booked receipts with their lines, for the stock events; not part
  // of the answer.
  std::vector<InboundOrder> Booked;
};
BOOST_DESCRIBE_STRUCT(OpeningStockResult, (),
                      (DryRun, Total, Orders, Errors, Booked))
constexpr auto JsonRecord(const OpeningStockResult*) {
  return json::Record("OpeningStockResult", {{"Booked", R"(json:"-")"}});
}

}  // namespace model
