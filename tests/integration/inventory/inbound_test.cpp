// Inbound orders over HTTP: answers, balances, ledger lines and warning
// rules, and every refusal changing nothing.
#include <string>
#include <vector>

#include "inventory_fixture.h"

namespace inventorytest {
namespace {

using identitytest::Body;
using identitytest::IsFailure;

// OrderPath("inbound", 7) gives "/api/inbound/7". It takes numeric ids only, so a test of a
// malformed id writes the path out.
std::string OrderPath(const std::string& kind, int64_t id) {
  return "/api/" + kind + "/" + std::to_string(id);
}

TEST_F(InventoryTest, InboundCreateAnswersTheBuiltOrderAndBooksEveryLine) {
  int64_t org = NewStockOrganization();
  int64_t seven = NewStockMaterial(org);
  int64_t other = NewStockMaterial(org);

  // One material appears in two lines that are not next to each other. This shows that lines are
  // neither merged nor reordered: three items and three ledger lines remain, while the balance
  // adds 3 + 4 = 7.
  HttpResponse created = Inbound(org, {{seven, 3}, {other, 2}, {seven, 4}});
  json::value order = Data(created, 201);
  EXPECT_EQ(Body(created)["message"], "Inbound order created successfully");
  int64_t id = order.at("id").as_int64();
  char number[32];
  // The order number is the id padded to eight digits, so id 42 becomes IN-00000042. A longer id
  // is not cut, and 32 characters hold the longest 64-bit value.
  std::snprintf(number, sizeof number, "IN-%08lld", static_cast<long long>(id));
  EXPECT_EQ(order.at("inbound_no"), number);
  EXPECT_EQ(order.at("operator"), "admin");
  EXPECT_EQ(order.at("handler"), "张三");
  EXPECT_EQ(order.at("supplier"), "供应商甲");
  EXPECT_EQ(order.at("status"), "completed");
  // A new order is answered with the zero time instead of the stored one. Reading the order back,
  // further down, gives the real time.
  EXPECT_EQ(order.at("created_at"), "0001-01-01T00:00:00Z");
  EXPECT_EQ(order.at("updated_at"), "0001-01-01T00:00:00Z");
  EXPECT_EQ(order.at("organization_id"), org);
  ASSERT_EQ(order.at("items").as_array().size(), 3u);
  const json::object& line = order.at("items").at(0).as_object();
  // A created line has no material status or 规格; those fields appear when the order is read back.
  EXPECT_EQ(identitytest::Keys(line),
            (std::vector<std::string>{"id", "inbound_order_id", "material_id",
                                      "quantity", "material_code",
                                      "material_name", "material_unit"}));
  EXPECT_EQ(line.at("inbound_order_id"), id);
  EXPECT_EQ(line.at("material_name"), "螺母");

  EXPECT_EQ(OnHand(org, seven), "7");
  EXPECT_EQ(OnHand(org, other), "2");
  // Each entry reads material:type:quantity, in the order of the lines sent.
  EXPECT_EQ(LogsOf("inbound", id),
            (std::vector<std::string>{std::to_string(seven) + ":in:3",
                                      std::to_string(other) + ":in:2",
                                      std::to_string(seven) + ":in:4"}));

  // Read back: stored times and the lines' material status, 规格
  // and unit (for slips); an empty 规格 stays out.
  db().Exec("UPDATE materials SET spec = 'M8×30', unit = '个' WHERE id = " +
            std::to_string(seven));
  json::value read = Data(Admin(org, "GET", OrderPath("inbound", id)));
  EXPECT_NE(read.at("created_at"), "0001-01-01T00:00:00Z");
  EXPECT_EQ(read.at("items").at(0).at("material_status"), "active");
  EXPECT_EQ(read.at("items").at(0).at("material_spec"), "M8×30");
  EXPECT_EQ(read.at("items").at(0).at("material_unit"), "个");
  EXPECT_FALSE(read.at("items").at(1).as_object().contains("material_spec"));
  EXPECT_EQ(read.at("inbound_no"), number);
}

TEST_F(InventoryTest, InboundLinesSetWarningRulesOnlyWithAThreshold) {
  int64_t org = NewStockOrganization();
  int64_t a = NewStockMaterial(org);
  int64_t b = NewStockMaterial(org);
  int64_t c = NewStockMaterial(org);
  // The three combinations: a threshold alone, the switch alone, and both together.
  json::array items{
      json::object{{"material_id", a}, {"quantity", 1}, {"warning_stock", 5}},
      json::object{
          {"material_id", b}, {"quantity", 1}, {"warning_enabled", false}},
      json::object{{"material_id", c},
                   {"quantity", 1},
                   {"warning_stock", 2.5},
                   {"warning_enabled", false}},
  };
  Data(Admin(
           org, "POST", "/api/inbound",
           json::object{{"handler", "h"}, {"supplier", "s"}, {"items", items}}),
       201);
  // Gives "minimum/enabled", or "none" without a rule. The cast to DOUBLE drops trailing zeros of
  // the stored number, so a threshold of 5 compares as "5".
  auto rule = [&](int64_t material) {
    return Column(
               "SELECT CONCAT(CAST(minimum_available AS DOUBLE), '/', enabled) "
               "FROM stock_warning_rules WHERE organization_id = " +
               std::to_string(org) +
               " AND material_id = " + std::to_string(material))
        .value_or("none");
  };
  // A threshold without a switch makes an enabled rule, the switch alone makes no rule, and a
  // threshold with the switch off is stored but disabled.
  EXPECT_EQ(rule(a), "5/1");
  EXPECT_EQ(rule(b), "none");
  EXPECT_EQ(rule(c), "2.5/0");

  // A second threshold overwrites the first.
  items = {
      json::object{{"material_id", a}, {"quantity", 1}, {"warning_stock", 8}}};
  Data(Admin(
           org, "POST", "/api/inbound",
           json::object{{"handler", "h"}, {"supplier", "s"}, {"items", items}}),
       201);
  // The new threshold replaced 5 in the existing rule; adding up would have given 13.
  EXPECT_EQ(rule(a), "8/1");
}

TEST_F(InventoryTest, InboundRefusalsChangeNothing) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  int64_t obsolete = NewStockMaterial(org);
  // Made obsolete through the API, so the material exists in the right organization and its status
  // is the sole reason to refuse it.
  Data(Admin(org, "POST",
             "/api/materials/" + std::to_string(obsolete) + "/obsolete"));
  int64_t foreign = NewStockMaterial(org_b());
  // The quantity is a JSON value rather than an integer, so that one case can pass the string "3".
  auto line = [](int64_t id, json::value quantity) {
    return json::object{{"material_id", id}, {"quantity", quantity}};
  };
  auto body = [](json::array items) {
    return json::object{{"handler", "h"}, {"supplier", "s"}, {"items", items}};
  };
  // Builds the expected validation text for the first line. A quantity of 0 fails the tag
  // "required", as zero counts as not given, while -2 passes that and fails "gt".
  auto quantity = [](const std::string& tag) {
    return "Key: 'CreateInboundRequest.Items[0].Quantity' Error:Field "
           "validation for 'Quantity' failed on the '" +
           tag + "' tag";
  };
  // An empty message means that only the status is compared, used for bodies that cannot be
  // decoded into a request and whose error text is not pinned down.
  struct Case {
    std::string name;
    json::value body;
    int status;
    std::string message;
  };
  // The unknown material stands in the second line, after a valid one. That case shows a good
  // first line is not booked when a later one is refused.
  std::vector<Case> cases = {
      {"zero quantity", body({line(material, 0)}), 400, quantity("required")},
      {"negative quantity", body({line(material, -2)}), 400, quantity("gt")},
      {"zero material", body({line(0, 1)}), 400,
       "Key: 'CreateInboundRequest.Items[0].MaterialID' Error:Field "
       "validation for 'MaterialID' failed on the 'required' tag"},
      {"no items", json::object{{"handler", "h"}, {"supplier", "s"}}, 400,
       "Key: 'CreateInboundRequest.Items' Error:Field validation for 'Items' "
       "failed on the 'required' tag"},
      {"empty items", body({}), 400,
       "Key: 'CreateInboundRequest.Items' Error:Field validation for 'Items' "
       "failed on the 'min' tag"},
      {"unknown material", body({line(material, 1), line(987654321, 1)}), 400,
       "material not found"},
      {"another organization's material", body({line(foreign, 1)}), 400,
       "material not found"},
      {"obsolete material", body({line(obsolete, 1)}), 400,
       "material is obsolete"},
      {"negative threshold",
       body({json::object{
           {"material_id", material}, {"quantity", 1}, {"warning_stock", -1}}}),
       500, "warning stock must be greater than or equal to 0"},
      {"quantity not a number", body({line(material, "3")}), 400, ""},
      {"quantity beyond 64 bits",
       json::parse(R"({"handler":"h","supplier":"s","items":[{"material_id":)" +
                   std::to_string(material) +
                   R"(,"quantity":99999999999999999999}]})"),
       400, ""},
  };
  for (const Case& c : cases) {
    HttpResponse r = Admin(org, "POST", "/api/inbound", c.body);
    if (c.message.empty()) {
      EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    } else {
      EXPECT_TRUE(IsFailure(r, c.status, c.message)) << c.name;
    }
  }
  // Counted once after all the cases, so a single order, balance, ledger line or rule left behind
  // by any of them fails the test.
  EXPECT_EQ(Count("FROM inbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "0");
  EXPECT_EQ(OnHand(org, material), "none");
  EXPECT_EQ(
      Count("FROM stock_logs WHERE organization_id = " + std::to_string(org)),
      "0");
  EXPECT_EQ(Count("FROM stock_warning_rules WHERE organization_id = " +
                  std::to_string(org)),
            "0");
}

TEST_F(InventoryTest, UnusableWarehouseAnswers409InCheckOrder) {
  const std::string unavailable = "本公司仓库或库位不可用：";
  // Four organizations, each with one thing wrong: no warehouse, a warehouse without a location, a
  // stopped warehouse, a stopped location.
  int64_t none = NewOrganization();
  int64_t no_location = NewOrganization();
  identitytest::CreateWarehouse(db(), no_location, Unique("W"), std::nullopt);
  int64_t stopped_no_location = NewOrganization();
  identitytest::CreateWarehouse(db(), stopped_no_location, Unique("W"),
                                std::nullopt);
  // This warehouse is stopped and also lacks a location. The expected answer names the stopped
  // warehouse, which fixes the order: the warehouse's status is checked before its locations.
  db().Exec(
      "UPDATE warehouses SET status = 'inactive' WHERE organization_id "
      "= " +
      std::to_string(stopped_no_location));
  int64_t stopped_location = NewStockOrganization();
  // Only the location is stopped here; the warehouse stays active, so the check has to get as far
  // as the location.
  db().Exec(
      "UPDATE warehouse_locations SET status = 'inactive' WHERE "
      "warehouse_id IN (SELECT id FROM warehouses WHERE organization_id "
      "= " +
      std::to_string(stopped_location) + ")");
  struct Case {
    int64_t org;
    std::string detail;
  };
  for (const Case& c : std::vector<Case>{
           {none, "请先配置本公司仓库"},
           {no_location, "请先配置本公司仓库的库位"},
           {stopped_no_location, "本公司仓库已停用"},
           {stopped_location, "本公司库位已停用"},
       }) {
    // A valid material, so that the receipt can be refused only on account of the warehouse.
    int64_t material = NewStockMaterial(c.org);
    EXPECT_TRUE(
        IsFailure(Inbound(c.org, {{material, 1}}), 409, unavailable + c.detail))
        << c.detail;
    // Issues check the warehouse before the lines.
    EXPECT_TRUE(IsFailure(Outbound(c.org, {{987654321, 1}}), 409,
                          unavailable + c.detail))
        << c.detail;
  }
}

TEST_F(InventoryTest, InboundUpdateMovesBalancesAndRewritesTheLedger) {
  int64_t org = NewStockOrganization();
  int64_t seven = NewStockMaterial(org);
  int64_t nine = NewStockMaterial(org);
  int64_t id = Received(org, {{seven, 10}});

  // The update replaces the order as a whole: the handler is left out and becomes empty, and the
  // single new line takes the place of the old one.
  HttpResponse updated = Admin(
      org, "PUT", OrderPath("inbound", id),
      json::object{{"supplier", "乙"}, {"items", LineArray({{nine, 6}})}});
  json::value order = Data(updated);
  EXPECT_EQ(order.at("handler"), "");
  EXPECT_EQ(order.at("supplier"), "乙");
  EXPECT_EQ(order.at("operator"), "admin");
  EXPECT_EQ(order.at("status"), "completed");
  ASSERT_EQ(order.at("items").as_array().size(), 1u);
  EXPECT_EQ(order.at("items").at(0).at("material_id"), nine);
  EXPECT_EQ(order.at("items").at(0).at("material_status"), "active");
  // The 10 units of the old line were taken back and the 6 of the new one added. The old material
  // reads "0", not "none", because its balance row remains.
  EXPECT_EQ(OnHand(org, seven), "0");
  EXPECT_EQ(OnHand(org, nine), "6");
  // The ledger has no correcting entry for the change: the order's old line is gone and just the
  // new one is listed.
  EXPECT_EQ(LogsOf("inbound", id),
            std::vector<std::string>{std::to_string(nine) + ":in:6"});

  // Per-material history shows the new line only.
  json::value history =
      Data(Admin(org, "GET", "/api/inbound/materials/" + std::to_string(nine)));
  ASSERT_EQ(history.as_array().size(), 1u);
  EXPECT_EQ(identitytest::Keys(history.at(0).as_object()),
            (std::vector<std::string>{"id", "inbound_id", "handler", "supplier",
                                      "quantity", "created_at", "inbound_no"}));
  char number[32];
  std::snprintf(number, sizeof number, "IN-%08lld", static_cast<long long>(id));
  EXPECT_EQ(history.at(0).at("inbound_no"), number);
  // The first material was received once, but the update removed that line, so its history is an
  // empty list and not an error.
  EXPECT_EQ(Data(Admin(org, "GET",
                       "/api/inbound/materials/" + std::to_string(seven))),
            json::array{});

  struct Refusal {
    std::string target;
    json::value body;
    int status;
    std::string message;
  };
  // An unknown order, a malformed order id and an unknown material. On an update the unknown
  // material is reported as obsolete, whereas a creation says it was not found.
  for (const Refusal& r : std::vector<Refusal>{
           {OrderPath("inbound", 987654321),
            json::object{{"items", LineArray({{nine, 1}})}}, 404,
            "Inbound order not found"},
           {"/api/inbound/abc", json::object{{"items", LineArray({{nine, 1}})}},
            400, "invalid inbound order id"},
           {OrderPath("inbound", id),
            json::object{{"items", LineArray({{987654321, 1}})}}, 400,
            "material is obsolete"},
       }) {
    EXPECT_TRUE(
        IsFailure(Admin(org, "PUT", r.target, r.body), r.status, r.message))
        << r.target;
  }
  // A refused update must not leave the old line taken back: the balance would then read 0 instead
  // of 6.
  EXPECT_EQ(OnHand(org, nine), "6");
  // Another organization does not see the order.
  EXPECT_TRUE(IsFailure(Admin(org_b(), "GET", OrderPath("inbound", id)), 404,
                        "Inbound order not found"));
}

TEST_F(InventoryTest, DeletingAReceiptWhoseGoodsWereIssuedGoesNegative) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  int64_t id = Received(org, {{material, 10}});
  Issued(org, {{material, 8}});

  // Deleting takes back the full 10 although just 2 are left, so 10 - 8 - 10 = -8. Unlike an
  // issue, a deletion is not refused for lack of stock.
  HttpResponse deleted = Admin(org, "DELETE", OrderPath("inbound", id));
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(Body(deleted)["message"], "Inbound order deleted successfully");
  EXPECT_TRUE(Body(deleted)["data"].is_null());
  EXPECT_EQ(OnHand(org, material), "-8");
  // Created, then changed twice.
  EXPECT_EQ(Scalar("SELECT version FROM inventory_balances WHERE material_id "
                   "= " +
                   std::to_string(material)),
            "3");
  // The order's ledger lines go with it, which keeps the balance equal to the ledger: only the
  // issue of 8 remains.
  EXPECT_TRUE(LogsOf("inbound", id).empty());
  // A repeated deletion finds no order and answers 404, so the goods cannot be taken back twice.
  EXPECT_TRUE(IsFailure(Admin(org, "DELETE", OrderPath("inbound", id)), 404,
                        "Inbound order not found"));
  EXPECT_TRUE(IsFailure(Admin(org, "GET", OrderPath("inbound", id)), 404,
                        "Inbound order not found"));
}

TEST_F(InventoryTest, InboundListsNewestFirstAndSearchesHandlerOrSupplier) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  // The first id is not kept: this order matters only for the total and for being left off the
  // first page.
  IDOf(Inbound(org, {{material, 1}}, "王五", "北方公司"));
  int64_t second = IDOf(Inbound(org, {{material, 1}}, "赵六", "南方公司"));
  int64_t third = IDOf(Inbound(org, {{material, 1}}, "王七", "东方公司"));

  // Two of three orders fit on the page, so total still counts 3 and has_more is set. The newest
  // order comes first.
  json::value page = Data(Admin(org, "GET", "/api/inbound?limit=2"));
  EXPECT_EQ(page.at("total"), 3);
  EXPECT_EQ(page.at("has_more"), true);
  ASSERT_EQ(page.at("items").as_array().size(), 2u);
  EXPECT_EQ(page.at("items").at(0).at("id"), third);
  // List entries carry the order's own fields without its lines; those come with the single order.
  EXPECT_FALSE(page.at("items").at(0).as_object().contains("items"));
  EXPECT_EQ(page.at("items").at(0).at("status"), "completed");

  // The search text is percent-encoded UTF-8. This character occurs in the second order's supplier
  // but in no handler, so the supplier is searched.
  page = Data(Admin(org, "GET", "/api/inbound?search=%E5%8D%97"));  // 南
  EXPECT_EQ(page.at("total"), 1);
  EXPECT_EQ(page.at("items").at(0).at("id"), second);
  // Found in the handlers of the first and third orders and in no supplier, so the handler is
  // searched too.
  page = Data(Admin(org, "GET", "/api/inbound?search=%E7%8E%8B"));  // 王
  EXPECT_EQ(page.at("total"), 2);
  // An organization without orders gets an empty array, not null, and sees nothing of the three
  // orders above.
  page = Data(Admin(NewStockOrganization(), "GET", "/api/inbound"));
  EXPECT_EQ(page.at("items"), json::array{});

  // An id that is not a number is a bad request, while a well-formed id without a material is not
  // found.
  EXPECT_TRUE(IsFailure(Admin(org, "GET", "/api/inbound/materials/x"), 400,
                        "invalid material id"));
  EXPECT_TRUE(IsFailure(Admin(org, "GET", "/api/inbound/materials/987654321"),
                        404, "material not found"));
}

}  // namespace
}  // namespace inventorytest
