// Opening stock from a sheet: receipts of at most 500 lines with their
// ledger, every refused row reported with nothing booked, and a keyed
// upload booked once.
#include <algorithm>
#include <string>
#include <vector>

#include "inventory_fixture.h"
#include "sheet_upload.h"

namespace inventorytest {
namespace {

using identitytest::Body;

// Each test uploads into an organization of its own. Booked() counts only rows of org_, so tests
// can expect absolute numbers without first taking a baseline.
class OpeningStockTest : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the
    // organization would still be requested for a test that is not going to run.
    if (IsSkipped()) return;
    org_ = NewStockOrganization();
  }

  std::string CodeOf(int64_t material) {
    return Scalar("SELECT material_code FROM materials WHERE id = " +
                  std::to_string(material));
  }
  // A null warning leaves the cell out of the row, whereas a null quantity is still sent as null.
  // The refused rows below use that to send an empty quantity.
  static json::object Row(const std::string& code, const json::value& quantity,
                          const json::value& warning = nullptr) {
    json::object row{{"material_code", code}, {"quantity", quantity}};
    if (!warning.is_null()) row["warning_stock"] = warning;
    return row;
  }
  // Hands back the raw response, so a test can check refusals as well as successes. With the
  // default empty key no Idempotency-Key header is sent, and repeated calls are separate uploads.
  HttpResponse Open(const json::array& rows, bool dry_run = false,
                    const std::string& key = "") {
    return importtest::PostSheet(port(), admin(), org_, "/api/inbound/opening",
                                 rows, dry_run, key);
  }
  // Receipts, their lines and ledger lines, and balance rows.
  std::string Booked() {
    const std::string org = std::to_string(org_);
    // Joining the four counts into one string lets a single comparison cover them all. One booked
    // row gives 1/1/1/1, and 0/0/0/0 also rules out a receipt left behind without lines.
    return Scalar(
        "SELECT CONCAT((SELECT COUNT(*) FROM inbound_orders WHERE "
        "organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM inbound_items i JOIN inbound_orders o "
        "ON o.id = i.inbound_order_id WHERE o.organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM stock_logs WHERE organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM inventory_balances WHERE "
        "organization_id = " +
        org + "))");
  }

  // Stays 0 until SetUp has created the organization.
  int64_t org_ = 0;
};

// 1001 rows are one more than two full receipts hold, so the split has to produce a last receipt
// with a single line. The same rows go through a preview first, which must leave no trace.
TEST_F(OpeningStockTest, ASheetBecomesReceiptsOfAtMost500Lines) {
  std::vector<int64_t> materials;
  for (int i = 0; i < 4; ++i) materials.push_back(NewStockMaterial(org_));
  std::vector<std::string> codes;
  for (int64_t m : materials) codes.push_back(CodeOf(m));
  // 1001 rows over four materials; quantities 1 to 7.
  json::array rows;
  // The sum each material should have on hand at the end, however its rows are spread over the
  // receipts.
  std::vector<int64_t> expected(materials.size(), 0);
  for (int i = 0; i < 1001; ++i) {
    size_t which = size_t(i) % materials.size();
    // Row index 9, for example, adds 3 to material 1 and is sent as the text "3". Since four is
    // even, materials 0 and 2 get only numbers and 1 and 3 only text, so a misread text cell shows
    // up in their balances.
    int quantity = i % 7 + 1;
    expected[which] += quantity;
    // Cells come as numbers or as text.
    rows.push_back(
        i % 2 == 0 ? Row(codes[which], quantity)
                   : Row(codes[which], json::string(std::to_string(quantity))));
  }
  // Unlike a quantity, a warning stock may have a fraction. Index 0 belongs to the first material,
  // whose rule is read back at the end.
  rows[0].as_object()["warning_stock"] = "2.5";

  HttpResponse preview = Open(rows, true);
  ASSERT_EQ(preview.status, 200) << preview.body;
  EXPECT_EQ(Booked(), "0/0/0/0");

  HttpResponse answer = Open(rows);
  ASSERT_EQ(answer.status, 201) << answer.body;
  json::object body = Body(answer);
  EXPECT_EQ(body["message"], "Opening stock booked successfully");
  const json::array& orders = body["data"].at("orders").as_array();
  ASSERT_EQ(orders.size(), 3u);
  // First row, last row and line count of each receipt. Rows are numbered from 1 across the whole
  // sheet, not anew in each receipt.
  const int64_t spans[3][3] = {
      {1, 500, 500}, {501, 1000, 500}, {1001, 1001, 1}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(orders[k].at("first_row"), spans[k][0]);
    EXPECT_EQ(orders[k].at("last_row"), spans[k][1]);
    EXPECT_EQ(orders[k].at("lines"), spans[k][2]);
    int64_t id = orders[k].at("id").as_int64();
    std::string digits = std::to_string(id);
    // The number is the id padded with zeros to eight digits, so 42 becomes IN-00000042. The min
    // keeps the unsigned subtraction from wrapping around when an id has more than eight digits.
    EXPECT_EQ(orders[k].at("inbound_no").as_string(),
              "IN-" + std::string(8 - std::min<size_t>(8, digits.size()), '0') +
                  digits);
    json::value order =
        Data(Admin(org_, "GET", "/api/inbound/" + std::to_string(id)));
    EXPECT_EQ(order.at("remark").as_string(),
              "期初库存（" + std::to_string(k + 1) + "/3）");
    EXPECT_EQ(order.at("supplier"), "期初库存");
    EXPECT_EQ(order.at("handler"), "admin");
    EXPECT_EQ(order.at("items").as_array().size(), size_t(spans[k][2]));
    // Each receipt must own exactly as many ledger lines as it has items. The overall count alone
    // would not notice lines attached to the wrong receipt.
    EXPECT_EQ(Count("FROM stock_logs WHERE related_order_type = 'inbound' AND "
                    "type = 'in' AND related_order_id = " +
                    std::to_string(id)),
              std::to_string(spans[k][2]));
  }
  // Every row has its own item and ledger line, but rows of one material add up in one balance,
  // hence 4 at the end.
  EXPECT_EQ(Booked(), "3/1001/1001/4");
  // The ledger pages count from the tallies its writers keep.
  EXPECT_EQ(Data(Admin(org_, "GET", "/api/stock/logs")).at("total"), 1001);
  for (size_t i = 0; i < materials.size(); ++i) {
    EXPECT_EQ(OnHand(org_, materials[i]), std::to_string(expected[i]));
  }
  // The cast makes the text independent of how many decimals the column stores, so it compares
  // equal to 2.5.
  EXPECT_EQ(Scalar("SELECT CAST(minimum_available AS DOUBLE) FROM "
                   "stock_warning_rules WHERE material_id = " +
                   std::to_string(materials[0])),
            "2.5");
}

// The most rows a sheet holds, each another material: more ledger tallies
// than one statement has placeholders for.
TEST_F(OpeningStockTest, TenThousandMaterialsOpenAtOnce) {
  int64_t category = NewCategories(org_).sub;
  std::string category_code =
      Scalar("SELECT code FROM material_categories WHERE id = " +
             std::to_string(category));
  json::array materials, opening;
  for (int i = 0; i < 10000; ++i) {
    std::string code = "OS" + std::to_string(i);
    materials.push_back(json::object{{"material_code", code},
                                     {"name", "螺栓"},
                                     {"category_code", category_code}});
    opening.push_back(Row(code, 3));
  }
  // The materials have to exist before the opening sheet is sent, because a row with an unknown
  // code is refused and would stop the whole upload.
  Data(Admin(org_, "POST", "/api/materials/import",
             json::object{{"rows", materials}}),
       201);
  json::value booked = Data(Open(opening), 201);
  // 10000 rows at 500 to a receipt make 20 receipts.
  EXPECT_EQ(booked.at("orders").as_array().size(), 20u);
  EXPECT_EQ(Booked(), "20/10000/10000/10000");
  EXPECT_EQ(Data(Admin(org_, "GET", "/api/stock/logs")).at("total"), 10000);
}

TEST_F(OpeningStockTest, EveryRefusedRowIsListedAndNothingIsBooked) {
  int64_t material = NewStockMaterial(org_);
  std::string code = CodeOf(material);
  int64_t obsolete = NewStockMaterial(org_);
  ASSERT_EQ(Admin(org_, "POST",
                  "/api/materials/" + std::to_string(obsolete) + "/obsolete")
                .status,
            200);
  // This code does exist, but in another organization. It must get the same answer as a code that
  // exists nowhere.
  int64_t other = NewStockOrganization();
  std::string foreign = CodeOf(NewStockMaterial(other));

  // A quantity of 0 gets this message just as a null one does, while a negative quantity fails the
  // other rule.
  const std::string missing =
      "Key: 'InboundItemRequest.Quantity' Error:Field validation for "
      "'Quantity' failed on the 'required' tag";
  const std::string below =
      "Key: 'InboundItemRequest.Quantity' Error:Field validation for "
      "'Quantity' failed on the 'gt' tag";
  // Only the first row is valid, and it must not be booked on its own. Its presence also shifts
  // the numbering, so the errors begin at row 2. 2147483648 is one above the largest accepted
  // quantity.
  json::array rows{
      Row(code, 5),
      Row("no such code", 1),
      Row(foreign, 1),
      Row(CodeOf(obsolete), 1),
      Row(code, 0),
      Row(code, -3),
      Row(code, 1.5),
      Row(code, "abc"),
      Row(code, 2147483648LL),
      Row(code, nullptr),
      Row(code, 1, -1),
      Row(code, 1, "x"),
      Row("", 1),
  };
  // The preview and the real upload must refuse the sheet with the same status and the same list.
  for (bool dry_run : {true, false}) {
    HttpResponse answer = Open(rows, dry_run);
    ASSERT_EQ(answer.status, 400) << answer.body;
    json::object body = Body(answer);
    EXPECT_EQ(body["message"], "12 行数据有误，未导入任何数据");
    std::vector<std::string> found;
    for (const json::value& issue : body["data"].at("errors").as_array()) {
      found.push_back(std::to_string(issue.at("row").as_int64()) + ":" +
                      std::string(issue.at("field").as_string()) + ":" +
                      std::string(issue.at("message").as_string()));
    }
    // Comparing whole vectors also fixes the order of the errors and rules out a second error for
    // the same row.
    EXPECT_EQ(found,
              (std::vector<std::string>{
                  "2:material_code:material not found",
                  "3:material_code:material not found",
                  "4:material_code:material is obsolete",
                  "5:quantity:" + missing,
                  "6:quantity:" + below,
                  "7:quantity:quantity must be a whole number",
                  "8:quantity:quantity must be a whole number",
                  "9:quantity:quantity must not be greater than 2147483647",
                  "10:quantity:" + missing,
                  "11:warning_stock:warning stock must be greater than or "
                  "equal to 0",
                  "12:warning_stock:warning_stock must be a decimal number "
                  "with at most 14 integer and 6 fractional digits",
                  "13:material_code:material not found",
              }));
  }
  EXPECT_EQ(Booked(), "0/0/0/0");
}

TEST_F(OpeningStockTest, CodesMatchAsTheDatabaseComparesThem) {
  int64_t material = NewStockMaterial(org_);
  // The letter lies outside ASCII, so lowering only A to Z in the server would not be enough to
  // find the material.
  db().Exec(
      "UPDATE materials SET material_code = CONCAT(material_code, 'Ä') WHERE "
      "id = " +
      std::to_string(material));
  std::string code = CodeOf(material);
  // The last letter takes two bytes in UTF-8. Cutting two bytes removes it whole, and its
  // lower-case form takes its place.
  std::string other_case = code.substr(0, code.size() - 2) + "ä";
  HttpResponse answer = Open({Row(other_case, 4)});
  ASSERT_EQ(answer.status, 201) << answer.body;
  EXPECT_EQ(OnHand(org_, material), "4");
}

TEST_F(OpeningStockTest, AKeyedUploadIsBookedOnce) {
  int64_t material = NewStockMaterial(org_);
  json::array rows{Row(CodeOf(material), 10)};
  const std::string key = Unique("opening");

  // Sends a preview, an upload and a repeat under one key. Only the upload may book, so the counts
  // below are 1 and the stock is 10, not 20.
  importtest::ExpectAnsweredOnceUnderKey(
      [&](bool dry_run, const std::string& sent) {
        return Open(rows, dry_run, sent);
      },
      key);
  EXPECT_EQ(Booked(), "1/1/1/1");
  EXPECT_EQ(OnHand(org_, material), "10");

  // Without a usable warehouse nothing is booked.
  int64_t bare = NewOrganization();
  std::string bare_code = CodeOf(NewStockMaterial(bare));
  // Open() always posts to org_, so the organization without a warehouse needs a direct call.
  HttpResponse refused =
      Admin(bare, "POST", "/api/inbound/opening",
            json::object{{"rows", json::array{Row(bare_code, 1)}}});
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_NE(MessageOf(refused).find("请先配置本公司仓库"), std::string::npos);
}

}  // namespace
}  // namespace inventorytest
