// Live stock events against the real binary: one per committed create or
// change, none for deletions or refused requests, none elsewhere.
#include <chrono>
#include <memory>
#include <string>

#include "inventory_fixture.h"
#include "ws_fixture.h"

namespace inventorytest {
namespace {

using namespace std::chrono_literals;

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
  std::unique_ptr<wstest::WsClient> client = wstest::Open(port(), admin(), org);
  std::unique_ptr<wstest::WsClient> other =
      wstest::Open(port(), admin(), elsewhere);
  ASSERT_TRUE(client && other);
  client->StartReading();
  other->StartReading();

  json::value inbound = Data(Inbound(org, {{material, 5}}), 201);
  json::object event = NextEvent(*client);
  EXPECT_EQ(identitytest::Keys(event),
            (std::vector<std::string>{"type", "action", "organization_id",
                                      "order_id", "data"}));
  EXPECT_EQ(event["type"], "stock_update");
  EXPECT_EQ(event["action"], "inbound");
  EXPECT_EQ(event["organization_id"], org);
  EXPECT_EQ(event["order_id"], inbound.at("id"));
  EXPECT_EQ(event["data"], inbound);

  int64_t id = inbound.at("id").as_int64();
  json::value changed =
      Data(Admin(org, "PUT", "/api/inbound/" + std::to_string(id),
                 json::object{{"handler", "h"},
                              {"supplier", "s"},
                              {"items", LineArray({{material, 4}})}}));
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "inbound");
  EXPECT_EQ(event["data"], changed);

  // Refused and rolled back: nothing is announced.
  EXPECT_EQ(Outbound(org, {{material, 5}}).status, 400);
  json::value issued = Data(Outbound(org, {{material, 1}}), 201);
  event = NextEvent(*client);
  EXPECT_EQ(event["action"], "outbound");
  EXPECT_EQ(event["order_id"], issued.at("id"));

  Data(Admin(org, "DELETE",
             "/api/outbound/" + std::to_string(issued.at("id").as_int64())));
  Data(Admin(org, "DELETE", "/api/inbound/" + std::to_string(id)));
  EXPECT_FALSE(client->Next(500ms));
  EXPECT_FALSE(other->Next(100ms));
}

}  // namespace
}  // namespace inventorytest
