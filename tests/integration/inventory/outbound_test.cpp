// Outbound orders over HTTP: the advisory and the guarded stock checks,
// putting back on change and delete, and the answers.
#include <string>
#include <vector>

#include "inventory_fixture.h"

namespace inventorytest {
namespace {

using identitytest::Body;
using identitytest::IsFailure;

std::string OutboundPath(int64_t id) {
  return "/api/outbound/" + std::to_string(id);
}

TEST_F(InventoryTest, IssuingTakesStockDownToZeroAndNoFurther) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  // Never received, so it has no stock at all, which OnHand reports as "none" rather than "0".
  int64_t bare = NewStockMaterial(org);
  Received(org, {{material, 5}});

  // One more than the 5 on hand, so a single line is enough to be refused.
  EXPECT_TRUE(IsFailure(Outbound(org, {{material, 6}}), 400, kInsufficient));
  // Each line passes the advisory check alone; the deduction refuses the
  // second and the whole request rolls back.
  EXPECT_TRUE(IsFailure(Outbound(org, {{material, 3}, {material, 3}}), 400,
                        kInsufficient));
  // Having no stock gives the same refusal as having too little, and the "none" below shows that
  // the attempt did not leave a stock entry behind.
  EXPECT_TRUE(IsFailure(Outbound(org, {{bare, 1}}), 400, kInsufficient));
  // Still 5 and not 2: the first line's deduction of 3 did not outlive the refusal of the second.
  EXPECT_EQ(OnHand(org, material), "5");
  EXPECT_EQ(OnHand(org, bare), "none");
  EXPECT_EQ(Count("FROM outbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "0");

  // Takes exactly what is left, the largest issue that can succeed. The handler sent here is
  // ignored: the answer and the stored row both name admin.
  HttpResponse created =
      Admin(org, "POST", "/api/outbound",
            json::object{{"handler", "someone else"},
                         {"receiver", "李四"},
                         {"remark", "领用"},
                         {"items", LineArray({{material, 5}})}});
  json::value order = Data(created, 201);
  EXPECT_EQ(Body(created)["message"], "Outbound order created successfully");
  int64_t id = order.at("id").as_int64();
  // The number is the order's id padded with zeros to eight digits, so id 42 would give
  // OUT-00000042. The buffer has room for any 64-bit id, and the cast matches the format on
  // platforms where int64_t is not long long.
  char number[32];
  std::snprintf(number, sizeof number, "OUT-%08lld",
                static_cast<long long>(id));
  EXPECT_EQ(order.at("outbound_no"), number);
  EXPECT_EQ(order.at("handler"), "admin");
  EXPECT_EQ(order.at("operator"), "admin");
  EXPECT_EQ(order.at("receiver"), "李四");
  EXPECT_EQ(order.at("remark"), "领用");
  EXPECT_EQ(order.at("status"), "completed");
  // The answer to a create carries a zero time and leaves material_status out of its lines.
  // Reading or changing an order does include that status, as the tests below check.
  EXPECT_EQ(order.at("created_at"), "0001-01-01T00:00:00Z");
  EXPECT_FALSE(order.at("items").at(0).as_object().contains("material_status"));
  EXPECT_EQ(OnHand(org, material), "0");
  // Each ledger entry reads as material id, direction and quantity, and the issue has written
  // exactly one.
  EXPECT_EQ(LogsOf("outbound", id),
            std::vector<std::string>{std::to_string(material) + ":out:5"});
  EXPECT_EQ(Scalar("SELECT handler FROM outbound_orders WHERE id = " +
                   std::to_string(id)),
            "admin");
}

// Five of the valid material are on hand and no case asks for more than one of it, so the refusals
// come from the named fault and not from a shortage.
TEST_F(InventoryTest, OutboundRefusalsChangeNothing) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  int64_t obsolete = NewStockMaterial(org);
  // This material has no stock either, so the wanted message also shows that being obsolete is
  // reported ahead of being short.
  Data(Admin(org, "POST",
             "/api/materials/" + std::to_string(obsolete) + "/obsolete"));
  Received(org, {{material, 5}});
  struct Case {
    std::string name;
    json::value body;
    std::string message;
  };
  // In the unknown material case a good line comes first, so the unchanged stock afterwards shows
  // that a failing later line leaves nothing of the earlier one behind. The index in the quantity
  // message counts lines from zero.
  std::vector<Case> cases = {
      {"no receiver", json::object{{"items", LineArray({{material, 1}})}},
       "Key: 'CreateOutboundRequest.Receiver' Error:Field validation for "
       "'Receiver' failed on the 'required' tag"},
      {"negative quantity",
       json::object{{"receiver", "r"}, {"items", LineArray({{material, -1}})}},
       "Key: 'CreateOutboundRequest.Items[0].Quantity' Error:Field "
       "validation for 'Quantity' failed on the 'gt' tag"},
      {"unknown material",
       json::object{{"receiver", "r"},
                    {"items", LineArray({{material, 1}, {987654321, 1}})}},
       "material not found"},
      {"obsolete material",
       json::object{{"receiver", "r"}, {"items", LineArray({{obsolete, 1}})}},
       "material is obsolete"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        IsFailure(Admin(org, "POST", "/api/outbound", c.body), 400, c.message))
        << c.name;
  }
  EXPECT_EQ(OnHand(org, material), "5");
  EXPECT_EQ(Count("FROM outbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "0");
}

// After receiving 6 and issuing 4, 2 are on hand. A change may use those and the 4 its own order
// holds, so 6 is the limit: 7 is refused and leaves the 2 untouched, while 6 succeeds and leaves
// 0.
TEST_F(InventoryTest, ChangingAnIssueReusesWhatItsOldLinesHeld) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  Received(org, {{material, 6}});
  int64_t id = Issued(org, {{material, 4}});
  auto change = [&](int64_t quantity) {
    return Admin(org, "PUT", OutboundPath(id),
                 json::object{{"receiver", "王五"},
                              {"items", LineArray({{material, quantity}})}});
  };

  EXPECT_TRUE(IsFailure(change(7), 400, kInsufficient));
  EXPECT_EQ(OnHand(org, material), "2");

  json::value order = Data(change(6));
  EXPECT_EQ(order.at("receiver"), "王五");
  EXPECT_EQ(order.at("handler"), "admin");
  EXPECT_EQ(order.at("items").at(0).at("quantity"), 6);
  EXPECT_EQ(order.at("items").at(0).at("material_status"), "active");
  EXPECT_EQ(OnHand(org, material), "0");
  // The entry for the old quantity of 4 is replaced, not kept beside the new one or corrected by a
  // difference.
  EXPECT_EQ(LogsOf("outbound", id),
            std::vector<std::string>{std::to_string(material) + ":out:6"});

  // The body has no receiver, which a change accepts although a create does not, so the missing
  // order is what gets reported.
  EXPECT_TRUE(
      IsFailure(Admin(org, "PUT", OutboundPath(987654321),
                      json::object{{"items", LineArray({{material, 1}})}}),
                404, "Outbound order not found"));
  // The whole path segment has to be a number; the leading 1 is not taken as an id.
  EXPECT_TRUE(
      IsFailure(Admin(org, "PUT", "/api/outbound/1x",
                      json::object{{"items", LineArray({{material, 1}})}}),
                400, "invalid outbound order id"));
}

// The change puts back every stored line of the material, so its advisory
// check counts them all.
TEST_F(InventoryTest, AdvisoryCheckCountsEveryStoredLine) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  Received(org, {{material, 7}});
  // Two lines of one material use up all 7. Counting just one of them on a change would find 3 or
  // 4 available and wrongly refuse the change to 7 below.
  int64_t id = Issued(org, {{material, 3}, {material, 4}});
  EXPECT_EQ(OnHand(org, material), "0");
  // One more than both lines give back together, so this is refused, and both old ledger entries
  // must survive it.
  EXPECT_TRUE(
      IsFailure(Admin(org, "PUT", OutboundPath(id),
                      json::object{{"items", LineArray({{material, 8}})}}),
                400, kInsufficient));
  EXPECT_EQ(LogsOf("outbound", id).size(), 2u);
  Data(Admin(org, "PUT", OutboundPath(id),
             json::object{{"items", LineArray({{material, 7}})}}));
  EXPECT_EQ(OnHand(org, material), "0");
  EXPECT_EQ(LogsOf("outbound", id),
            std::vector<std::string>{std::to_string(material) + ":out:7"});
}

TEST_F(InventoryTest, DeletingAnIssuePutsItsGoodsBack) {
  int64_t org = NewStockOrganization();
  int64_t a = NewStockMaterial(org);
  int64_t b = NewStockMaterial(org);
  Received(org, {{a, 5}, {b, 5}});
  // The lines name the materials in the opposite order to their creation, and both must return to
  // 5 from 3 and 2.
  int64_t id = Issued(org, {{b, 2}, {a, 3}});

  HttpResponse deleted = Admin(org, "DELETE", OutboundPath(id));
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(Body(deleted)["message"], "Outbound order deleted successfully");
  EXPECT_EQ(OnHand(org, a), "5");
  EXPECT_EQ(OnHand(org, b), "5");
  // Deleting removes the order's own ledger entries along with it, and a second delete finds no
  // order.
  EXPECT_TRUE(LogsOf("outbound", id).empty());
  EXPECT_TRUE(IsFailure(Admin(org, "DELETE", OutboundPath(id)), 404,
                        "Outbound order not found"));

  // An order an approval made before the upgrade, which could not link it
  // to its request: its issue stays booked under the request, and deleting
  // the order puts the goods back without touching those ledger lines.
  int64_t unlinked = Issued(org, {{a, 1}});
  // Moves the issue's entry to another type and id, so the order has none under its own. The goods
  // can then only come back by way of the order's stored lines: a goes from 4 to 5 while the moved
  // entry stays.
  db().Exec(
      "UPDATE stock_logs SET related_order_type = 'application', "
      "related_order_id = 4242 WHERE related_order_type = 'outbound' "
      "AND related_order_id = " +
      std::to_string(unlinked));
  Data(Admin(org, "DELETE", OutboundPath(unlinked)));
  EXPECT_EQ(OnHand(org, a), "5");
  EXPECT_EQ(LogsOf("application", 4242).size(), 1u);
}

// The two issues differ in quantity and receiver, so each answer below can be tied to one of them.
TEST_F(InventoryTest, OutboundReadsListsAndHistory) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  Received(org, {{material, 9}});
  int64_t first = IDOf(Outbound(org, {{material, 1}}, "车间一"));
  int64_t second = IDOf(Outbound(org, {{material, 2}}, "车间二"));

  json::value order = Data(Admin(org, "GET", OutboundPath(first)));
  EXPECT_EQ(order.at("receiver"), "车间一");
  EXPECT_EQ(order.at("items").at(0).at("material_status"), "active");
  EXPECT_TRUE(IsFailure(Admin(org, "GET", "/api/outbound/abc"), 400,
                        "invalid outbound order id"));
  // To another organization the order looks the same as one that does not exist.
  EXPECT_TRUE(IsFailure(Admin(org_b(), "GET", OutboundPath(first)), 404,
                        "Outbound order not found"));

  // The search text is the percent-encoded UTF-8 of the last character of the second receiver, so
  // a part of the name is enough to match, and the first order, which lacks it, stays out.
  json::value page =
      Data(Admin(org, "GET", "/api/outbound?search=%E4%BA%8C"));  // 二
  EXPECT_EQ(page.at("total"), 1);
  EXPECT_EQ(page.at("items").at(0).at("id"), second);

  json::value history = Data(
      Admin(org, "GET", "/api/outbound/materials/" + std::to_string(material)));
  // Stops the test here on a wrong count, since the checks below index both entries. The latest
  // issue comes first, so entry 1 is the first order with its quantity of 1.
  ASSERT_EQ(history.as_array().size(), 2u);
  EXPECT_EQ(history.at(0).at("outbound_id"), second);
  char number[32];
  std::snprintf(number, sizeof number, "OUT-%08lld",
                static_cast<long long>(second));
  EXPECT_EQ(history.at(0).at("outbound_no"), number);
  EXPECT_EQ(history.at(0).at("receiver"), "车间二");
  EXPECT_EQ(history.at(1).at("quantity"), 1);
  // A material of another organization is refused as not found instead of giving an empty history.
  EXPECT_TRUE(
      IsFailure(Admin(org_b(), "GET",
                      "/api/outbound/materials/" + std::to_string(material)),
                404, "material not found"));
}

}  // namespace
}  // namespace inventorytest
