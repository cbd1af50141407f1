// Live stock events against the real binary: one per committed create,
// change, deletion or approval that issues goods; none for refused,
// rolled-back or replayed requests, none elsewhere.
#include <chrono>
#include <memory>
#include <string>

#include "inventory_fixture.h"
#include "ws_fixture.h"

namespace inventorytest {
namespace {

using namespace std::chrono_literals;

// Reads one event and parses it. A missing or non-text frame is recorded as a failure that does
// not stop the test, and the empty object returned makes the caller's comparisons fail as well.
// Events are taken in the order they arrive, so each call must follow the change it belongs to.
json::object NextEvent(wstest::WsClient& client) {
  std::optional<wstest::Frame> frame = client.Next();
  if (!frame || frame->kind != wstest::Frame::Kind::kText) {
    ADD_FAILURE() << "no event";
    return {};
  }
  return json::parse(frame->text).as_object();
}

TEST_F(InventoryTest, CommittedOrderChangesReachTheOrganizationsClients) {
  int64_t org = NewStockOrganization();
  int64_t elsewhere = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  // Both clients connect before the first order, so no event can be missed. The second one listens
  // to another organization and is looked at only at the end, where it must have received nothing.
  std::unique_ptr<wstest::WsClient> client = wstest::Open(port(), admin(), org);
  std::unique_ptr<wstest::WsClient> other =
      wstest::Open(port(), admin(), elsewhere);
  // A fatal check, because both pointers are dereferenced right after it.
  ASSERT_TRUE(client && other);
  client->StartReading();
  other->StartReading();

  json::value inbound = Data(Inbound(org, {{material, 5}}), 201);
  json::object event = NextEvent(*client);
  // The key set is checked as a whole, so a field added to or dropped from the event is noticed. A
  // deletion further down has the same keys without "data".
  EXPECT_EQ(identitytest::Keys(event),
            (std::vector<std::string>{"type", "action", "organization_id",
                                      "order_id", "data"}));
  EXPECT_EQ(event["type"], "stock_update");
  EXPECT_EQ(event["action"], "inbound");
  EXPECT_EQ(event["organization_id"], org);
  EXPECT_EQ(event["order_id"], inbound.at("id"));
  // The event carries the same order as the HTTP answer, so a listening client need not fetch it.
  EXPECT_EQ(event["data"], inbound);

  int64_t id = inbound.at("id").as_int64();
  json::value changed =
      Data(Admin(org, "PUT", "/api/inbound/" + std::to_string(id),
                 json::object{{"handler", "h"},
                              {"supplier", "s"},
                              {"items", LineArray({{material, 4}})}}));
  // A change is announced under the same action as a creation; the order id and the data tell a
  // client what to refresh.
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "inbound");
  EXPECT_EQ(event["data"], changed);

  // Refused before the transaction, and refused inside it (each line passes
  // the check against 4 on hand, the second finds 1): nothing is announced.
  EXPECT_EQ(Outbound(org, {{material, 5}}).status, 400);
  HttpResponse rolled_back = Outbound(org, {{material, 3}, {material, 3}});
  EXPECT_EQ(rolled_back.status, 400) << rolled_back.body;
  EXPECT_EQ(MessageOf(rolled_back), kInsufficient);
  // The first line of 3 fitted into the 4 on hand and left 1, so the second was refused. Still
  // reading 4 shows that the first deduction was undone as well.
  EXPECT_EQ(OnHand(org, material), "4");
  json::value issued = Data(Outbound(org, {{material, 1}}), 201);
  // Also proves the silence of the two refusals: had either been announced, its event would be
  // read here and would not carry the id of this order.
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "outbound");
  EXPECT_EQ(event["order_id"], issued.at("id"));

  // A deletion moves the balances back: announced without data.
  Data(Admin(org, "DELETE",
             "/api/outbound/" + std::to_string(issued.at("id").as_int64())));
  event = NextEvent(*client);
  EXPECT_EQ(identitytest::Keys(event),
            (std::vector<std::string>{"type", "action", "organization_id",
                                      "order_id"}));
  EXPECT_EQ(event["action"], "outbound");
  EXPECT_EQ(event["order_id"], issued.at("id"));

  // An approval that issues goods announces the order it made.
  int64_t application =
      IDOf(Admin(org, "POST", "/api/applications",
                 json::object{{"items", LineArray({{material, 2}})}}));
  // With auto_outbound the approval creates an outbound order itself, which the event shows as
  // received by the approving user, admin.
  Data(Admin(org, "POST",
             "/api/applications/" + std::to_string(application) + "/approve",
             json::object{{"auto_outbound", true}}));
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "outbound");
  EXPECT_EQ(event["data"].at("receiver"), "admin");
  EXPECT_EQ(event["data"].at("items").as_array().size(), 1u);
  // Without an issue nothing moved.
  application =
      IDOf(Admin(org, "POST", "/api/applications",
                 json::object{{"items", LineArray({{material, 1}})}}));
  // Approved without auto_outbound. The next event read is expected to be the deletion of the
  // receipt below, so an announcement made here would be read in its place and fail the action or
  // id check.
  Data(Admin(org, "POST",
             "/api/applications/" + std::to_string(application) + "/approve"));

  Data(Admin(org, "DELETE", "/api/inbound/" + std::to_string(id)));
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "inbound");
  EXPECT_EQ(event["order_id"], id);
  EXPECT_FALSE(event.contains("data"));

  // A replayed creation booked nothing and announces nothing.
  testsupport::HeaderList headers = identitytest::Bearer(admin());
  // Headers and body are kept in variables because the repeat has to send exactly the same request
  // under the same key.
  headers.emplace_back("X-Organization-ID", std::to_string(org));
  headers.emplace_back("Idempotency-Key", Unique("event-"));
  const std::string body =
      json::serialize(json::object{{"handler", "h"},
                                   {"supplier", "s"},
                                   {"items", LineArray({{material, 1}})}});
  EXPECT_EQ(testsupport::Request(port(), "POST", "/api/inbound", headers, body)
                .status,
            201);
  EXPECT_EQ(NextEvent(*client)["action"], "inbound");
  // The repeat answers 201 like the original, so the status does not tell them apart. What does is
  // the missing event, awaited next.
  EXPECT_EQ(testsupport::Request(port(), "POST", "/api/inbound", headers, body)
                .status,
            201);
  // Absence can only be shown by waiting for a while. The second client has not been read until
  // now, so its one check covers the changes made throughout the test.
  EXPECT_FALSE(client->Next(500ms));
  EXPECT_FALSE(other->Next(100ms));
}

TEST_F(InventoryTest, AnOpeningBalanceAnnouncesEachOfItsReceipts) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  // Opening rows name their material by code, not by id, so the code is looked up first.
  std::string code = Column("SELECT material_code FROM materials WHERE id = " +
                            std::to_string(material))
                         .value_or("");
  std::unique_ptr<wstest::WsClient> client = wstest::Open(port(), admin(), org);
  ASSERT_TRUE(client);
  client->StartReading();
  json::array rows;
  // The test needs a booking that is split into several orders; 501 rows result in two, as
  // asserted below. All rows may name the same material.
  for (int i = 0; i < 501; ++i) {
    rows.push_back(json::object{{"material_code", code}, {"quantity", 1}});
  }

  // A dry run books nothing and announces nothing.
  Data(Admin(org, "POST", "/api/inbound/opening",
             json::object{{"rows", rows}, {"dry_run", true}}));
  // Follows the dry run on purpose: an event sent by the dry run would be the first one read in
  // the loop and would not match the first order's id.
  json::value booked = Data(
      Admin(org, "POST", "/api/inbound/opening", json::object{{"rows", rows}}),
      201);
  const json::array& orders = booked.at("orders").as_array();
  ASSERT_EQ(orders.size(), 2u);
  // Events are expected in the order in which the answer lists the orders, each with its full set
  // of lines. The size check ties an event to its own part of the 501 rows.
  for (const json::value& order : orders) {
    json::object event = NextEvent(*client);
    EXPECT_EQ(event["action"], "inbound");
    EXPECT_EQ(event["order_id"], order.at("id"));
    EXPECT_EQ(event["data"].at("items").as_array().size(),
              size_t(order.at("lines").as_int64()));
    EXPECT_EQ(event["data"].at("status"), "completed");
  }
  // Two orders, two events: there is no further one for the booking as a whole.
  EXPECT_FALSE(client->Next(300ms));
}

}  // namespace
}  // namespace inventorytest
