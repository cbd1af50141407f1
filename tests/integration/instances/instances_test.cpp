// Three server processes on one database answer as one server: sign-out,
// the sign-in throttle, WebSocket tickets and stock events reach across
// them.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "identity_fixture.h"
#include "in_parallel.h"
#include "instances_fixture.h"
#include "util/crypto.h"
#include "ws_fixture.h"

namespace instancestest {
namespace {

using namespace std::chrono_literals;
using identitytest::Bearer;
using identitytest::IsFailure;
using testsupport::HttpResponse;
using testsupport::Request;

// The longest an instance may take to see what another one did, as the
// README promises: a sign-out within 2 s, a stock event within 300 ms.
constexpr auto kRevocationBound = 2000ms;
constexpr auto kEventBound = 300ms;

constexpr char kTicketRefused[] = "WebSocket 票据无效或已过期";

int MeStatus(int port, const std::string& token) {
  return Request(port, "GET", "/api/auth/me", Bearer(token)).status;
}

HttpResponse OpenWs(int port, const std::string& ticket) {
  return Request(port, "GET", "/ws?ticket=" + ticket,
                 wstest::HandshakeHeaders());
}

// A reading client of the organization on each instance; fewer when one
// could not connect.
std::vector<std::unique_ptr<wstest::WsClient>> ReadingClients(
    const std::vector<int>& ports, const std::string& token,
    int64_t organization) {
  std::vector<std::unique_ptr<wstest::WsClient>> clients;
  for (int port : ports) {
    std::unique_ptr<wstest::WsClient> client =
        wstest::Open(port, token, organization);
    if (!client) break;
    client->StartReading();
    clients.push_back(std::move(client));
  }
  return clients;
}

TEST_F(InstancesTest, SignOutOnOneInstanceIsRefusedOnEveryOther) {
  std::string token = AdminToken(ports()[0]);
  for (int port : ports()) ASSERT_EQ(MeStatus(port, token), 200) << port;

  ASSERT_EQ(
      Request(ports()[0], "POST", "/api/auth/logout", Bearer(token)).status,
      200);
  EXPECT_TRUE(
      IsFailure(Request(ports()[0], "GET", "/api/auth/me", Bearer(token)), 401,
                "invalid or expired token"));
  for (size_t i = 1; i < ports().size(); ++i) {
    EXPECT_TRUE(wstest::Eventually(
        [&] { return MeStatus(ports()[i], token) == 401; }, kRevocationBound))
        << "instance " << i << " still accepts the token";
  }
  // Another session of the same user is untouched.
  std::string other = AdminToken(ports()[1]);
  for (int port : ports()) EXPECT_EQ(MeStatus(port, other), 200) << port;
}

TEST_F(InstancesTest, TicketFromOneInstanceOpensAnotherOnce) {
  auto [organization, material] = StockOrganization("TICKET");
  std::string token = AdminToken(ports()[0]);
  std::string ticket = wstest::Ticket(ports()[0], token, organization);
  ASSERT_FALSE(ticket.empty());
  // Only a hash of the ticket is stored.
  EXPECT_EQ(*db().Scalar("SELECT COUNT(*) FROM websocket_tickets WHERE "
                         "ticket_hash = '" +
                         ticket + "'"),
            "0");
  EXPECT_EQ(*db().Scalar("SELECT COUNT(*) FROM websocket_tickets WHERE "
                         "ticket_hash = '" +
                         util::LowerHex(util::Sha256(ticket)) + "'"),
            "1");

  wstest::WsClient client;
  EXPECT_EQ(client.Connect(ports()[1], "/ws?ticket=" + ticket), 101);
  for (int port : ports()) {
    EXPECT_TRUE(IsFailure(OpenWs(port, ticket), 401, kTicketRefused)) << port;
  }

  // Expired: refused wherever it is presented, and spent by that attempt.
  std::string expired = wstest::Ticket(ports()[0], token, organization);
  db().Exec(
      "UPDATE websocket_tickets SET expires_at = expires_at - INTERVAL 31 "
      "SECOND WHERE ticket_hash = '" +
      util::LowerHex(util::Sha256(expired)) + "'");
  EXPECT_TRUE(IsFailure(OpenWs(ports()[2], expired), 401, kTicketRefused));
  EXPECT_EQ(*db().Scalar("SELECT COUNT(*) FROM websocket_tickets WHERE "
                         "ticket_hash = '" +
                         util::LowerHex(util::Sha256(expired)) + "'"),
            "0");
  EXPECT_TRUE(IsFailure(OpenWs(ports()[1], expired), 401, kTicketRefused));
}

TEST_F(InstancesTest, OrdersReachClientsOfEveryInstanceOnceInCommitOrder) {
  auto [organization, material] = StockOrganization("EVENTS");
  auto [elsewhere, elsewhere_material] = StockOrganization("EVENTS-B");
  std::string token = AdminToken(ports()[0]);
  std::vector<std::unique_ptr<wstest::WsClient>> clients =
      ReadingClients(ports(), token, organization);
  ASSERT_EQ(clients.size(), ports().size());
  std::unique_ptr<wstest::WsClient> outsider =
      wstest::Open(ports()[1], token, elsewhere);
  ASSERT_TRUE(outsider);
  outsider->StartReading();

  // Orders of one material through different instances, one after the
  // other; the receipt's lines land first, then issues and a correction.
  auto lines = [&](int64_t quantity) {
    return json::array{
        json::object{{"material_id", material}, {"quantity", quantity}}};
  };
  struct Step {
    int instance;
    std::string method, target;
    json::object body;
  };
  std::vector<Step> steps = {
      {0,
       "POST",
       "/api/inbound",
       {{"handler", "h"}, {"supplier", "s"}, {"items", lines(10)}}},
      {1,
       "POST",
       "/api/outbound",
       {{"handler", "h"}, {"receiver", "r"}, {"items", lines(3)}}},
      {2,
       "POST",
       "/api/outbound",
       {{"handler", "h"}, {"receiver", "r"}, {"items", lines(2)}}},
      {0,
       "POST",
       "/api/inbound",
       {{"handler", "h"}, {"supplier", "s"}, {"items", lines(1)}}},
  };
  std::vector<int64_t> order_ids;
  for (const Step& step : steps) {
    HttpResponse answer = Call(ports()[step.instance], token, organization,
                               step.method, step.target, step.body);
    ASSERT_EQ(answer.status, 201) << answer.body;
    order_ids.push_back(
        json::parse(answer.body).at("data").at("id").as_int64());
  }

  for (size_t i = 0; i < clients.size(); ++i) {
    std::vector<int64_t> received;
    for (size_t n = 0; n < order_ids.size(); ++n) {
      std::optional<wstest::Frame> frame = clients[i]->Next();
      ASSERT_TRUE(frame && frame->kind == wstest::Frame::Kind::kText)
          << "instance " << i << " after " << received.size() << " events";
      json::object event = json::parse(frame->text).as_object();
      EXPECT_EQ(event.at("organization_id"), organization);
      received.push_back(event.at("order_id").as_int64());
    }
    EXPECT_EQ(received, order_ids) << "instance " << i;
  }
  // Nothing twice, nothing to another organization.
  for (size_t i = 0; i < clients.size(); ++i) {
    EXPECT_FALSE(clients[i]->Next(kEventBound)) << "instance " << i;
  }
  EXPECT_FALSE(outsider->Next(kEventBound));
}

// Concurrent receipts and issues of one material queue on its balance row;
// each event must follow that queue, which the ledger rows record, and an
// order that did not book (short of stock, or a replayed key) announces
// nothing.
TEST_F(InstancesTest, ConcurrentOrdersArriveInLedgerOrderAndFailuresNotAtAll) {
  auto [organization, material] = StockOrganization("RACE");
  std::string token = AdminToken(ports()[0]);
  std::vector<std::unique_ptr<wstest::WsClient>> clients =
      ReadingClients(ports(), token, organization);
  ASSERT_EQ(clients.size(), ports().size());

  using Event = std::pair<std::string, int64_t>;  // action, order id
  auto order = [&](bool receipt, int64_t quantity) {
    json::array items{
        json::object{{"material_id", material}, {"quantity", quantity}}};
    return receipt ? json::object{{"handler", "h"},
                                  {"supplier", "s"},
                                  {"items", items}}
                   : json::object{
                         {"handler", "h"}, {"receiver", "r"}, {"items", items}};
  };
  // Receipts of 2 against issues of 3 from an empty stock: at least a third
  // of the issues are refused.
  constexpr int kOrders = 48;
  std::mutex mutex;
  std::vector<Event> booked;
  int refused = 0;
  testsupport::InParallel(kOrders, [&](int i) {
    const bool receipt = i % 2 == 0;
    HttpResponse answer =
        Call(ports()[i % ports().size()], token, organization, "POST",
             receipt ? "/api/inbound" : "/api/outbound",
             order(receipt, receipt ? 2 : 3));
    std::lock_guard lock(mutex);
    if (answer.status == 201) {
      booked.emplace_back(
          receipt ? "inbound" : "outbound",
          json::parse(answer.body).at("data").at("id").as_int64());
    } else {
      EXPECT_EQ(answer.status, 400) << answer.body;
      ++refused;
    }
  });
  // A receipt sent twice under one key, through two instances, books once.
  testsupport::HeaderList keyed = identitytest::Bearer(token);
  keyed.emplace_back("X-Organization-ID", std::to_string(organization));
  keyed.emplace_back("Content-Type", "application/json");
  keyed.emplace_back("Idempotency-Key", "race-replay");
  std::string replayed;
  for (int port : {ports()[1], ports()[2]}) {
    HttpResponse answer = Request(port, "POST", "/api/inbound", keyed,
                                  json::serialize(order(true, 1)));
    ASSERT_EQ(answer.status, 201) << answer.body;
    EXPECT_TRUE(replayed.empty() || replayed == answer.body);
    replayed = answer.body;
  }
  booked.emplace_back("inbound",
                      json::parse(replayed).at("data").at("id").as_int64());

  std::vector<Event> ledger;
  for (const auto& row :
       db().Rows("SELECT related_order_type, related_order_id FROM stock_logs "
                 "WHERE material_id = " +
                 std::to_string(material) + " ORDER BY id")) {
    ledger.emplace_back(*row[0], std::stoll(*row[1]));
  }
  ASSERT_EQ(ledger.size(), booked.size()) << refused << " refused";

  for (size_t i = 0; i < clients.size(); ++i) {
    std::vector<Event> received;
    while (received.size() < ledger.size()) {
      std::optional<wstest::Frame> frame = clients[i]->Next();
      ASSERT_TRUE(frame && frame->kind == wstest::Frame::Kind::kText)
          << "instance " << i << " after " << received.size() << " events";
      json::object event = json::parse(frame->text).as_object();
      received.emplace_back(json::value_to<std::string>(event.at("action")),
                            event.at("order_id").as_int64());
    }
    EXPECT_EQ(received, ledger) << "instance " << i;
    EXPECT_FALSE(clients[i]->Next(kEventBound)) << "instance " << i;
  }
}

TEST_F(InstancesTest, EventReachesClientsOfOtherInstancesWithinTheBound) {
  auto [organization, material] = StockOrganization("LATENCY");
  std::string token = AdminToken(ports()[0]);
  std::unique_ptr<wstest::WsClient> client =
      wstest::Open(ports()[2], token, organization);
  ASSERT_TRUE(client);
  client->StartReading();
  json::object body{
      {"handler", "h"},
      {"supplier", "s"},
      {"items",
       json::array{json::object{{"material_id", material}, {"quantity", 1}}}}};
  ASSERT_EQ(Call(ports()[0], token, organization, "POST", "/api/inbound", body)
                .status,
            201);
  std::optional<wstest::Frame> frame = client->Next(kEventBound);
  EXPECT_TRUE(frame && frame->kind == wstest::Frame::Kind::kText);
}

TEST_F(InstancesTest, FailedSignInsCountAcrossInstances) {
  auto attempt = [&](int port, const std::string& password) {
    return Request(port, "POST", "/api/auth/login",
                   {{"Content-Type", "application/json"}},
                   json::serialize(json::object{{"username", "admin"},
                                                {"password", password}}));
  };
  // Four failures spread over the instances, then a success clears them.
  for (int n = 0; n < 4; ++n) {
    ASSERT_EQ(attempt(ports()[n % ports().size()], "wrong").status, 401);
  }
  ASSERT_EQ(attempt(ports()[2], identitytest::kAdminPassword).status, 200);

  for (int n = 0; n < 4; ++n) {
    ASSERT_EQ(attempt(ports()[n % ports().size()], "wrong").status, 401);
  }
  // The fifth failure, on yet another instance, locks the address out of
  // every instance, even with the right password.
  ASSERT_EQ(attempt(ports()[1], "wrong").status, 401);
  for (int port : ports()) {
    EXPECT_TRUE(IsFailure(attempt(port, identitytest::kAdminPassword), 429,
                          "too many login attempts, please try again later"))
        << port;
  }
  // The other tests sign in from this address too.
  db().Exec("DELETE FROM login_failures");
}

}  // namespace
}  // namespace instancestest
