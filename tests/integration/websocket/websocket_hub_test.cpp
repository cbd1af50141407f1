// Fan-out of stock updates over real sockets: the server's own router,
// engine and hub run in this process so the test can publish events the
// way the services do, between the steps of a scenario.
#include "http/websocket_hub.h"

#include <gtest/gtest.h>

#include <boost/describe.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "handler/handler.h"
#include "handler/hub_publisher.h"
#include "http/router.h"
#include "http/server.h"
#include "identity_fixture.h"
#include "service/stock_update_event.h"
#include "shared_database.h"
#include "ws_client.h"
#include "ws_fixture.h"

namespace {

using std::chrono::milliseconds;
using testsupport::TestDatabase;
using wstest::Eventually;
using wstest::Frame;
using wstest::WsClient;

constexpr char kSecret[] = "hub-tests-signing-key";
constexpr char kPassword[] = "hub-pass-1";

// Order data for a published event, with just enough fields to check the JSON. Padding sets the
// size of the message, which the slow-client tests use to fill buffers.
struct TestOrder {
  int64_t ID = 0;
  std::string OrderNo;
  std::string Padding;
};
// Makes the members visible to the JSON conversion; they come out as id, order_no and padding, in
// this order.
BOOST_DESCRIBE_STRUCT(TestOrder, (), (ID, OrderNo, Padding))

// A user who belongs to an organization of their own, and how the test
// takes the user's access away.
struct LossCase {
  const char* name;
  const char* username;
  std::string revoke_sql;  // "{user}" and "{org}" are filled in
  int64_t user_id = 0;
  int64_t organization_id = 0;
};

// Replaces each placeholder wherever it occurs: with organization 7, "WHERE id = {org}" becomes
// "WHERE id = 7". The search restarts from the beginning each time and ends because a number
// cannot contain a placeholder.
std::string Fill(std::string sql, int64_t user_id, int64_t organization_id) {
  for (auto [key, value] : {std::pair{std::string("{user}"), user_id},
                            std::pair{std::string("{org}"), organization_id}}) {
    for (size_t at; (at = sql.find(key)) != std::string::npos;) {
      sql.replace(at, key.size(), std::to_string(value));
    }
  }
  return sql;
}

// The database and its users are made once for the suite, while each test starts a hub and server
// with options of its own and TearDown takes them apart. Clients connect over real sockets, but
// events go straight into hub_, so a test decides exactly when one is published.
class WebSocketHubTest
    : public testsupport::SharedDatabaseTest<WebSocketHubTest> {
 protected:
  static void SetUpTestSuite() {
    TestDatabase* db = OpenDatabase("wshub");
    if (db == nullptr) return;
    north_ = identitytest::CreateOrganization(*db, "HUB-N");
    south_ = identitytest::CreateOrganization(*db, "HUB-S");
    // Three users share the north and one has the south to herself, so a test can tell delivery
    // within an organization from delivery across them.
    for (const char* name : {"hub_alice", "hub_bob", "hub_dave"}) {
      identitytest::AddMembership(
          *db,
          identitytest::CreateUser(*db, name, kPassword, {"warehouse_admin"}),
          north_);
    }
    identitytest::AddMembership(
        *db,
        identitytest::CreateUser(*db, "hub_carol", kPassword,
                                 {"warehouse_admin"}),
        south_);
    // Each case has its own user and organization, so taking access away here does not affect the
    // clients of other tests.
    for (LossCase& loss : losses_) {
      loss.organization_id =
          identitytest::CreateOrganization(*db, loss.username);
      loss.user_id = identitytest::CreateUser(*db, loss.username, kPassword,
                                              {"warehouse_admin"});
      identitytest::AddMembership(*db, loss.user_id, loss.organization_id);
    }
  }

  // Run has to return before the thread can be joined, and the hub is shut down once nothing
  // serves requests any more. The objects then go in reverse order of creation, because each was
  // built on a reference or pointer to an earlier one.
  void TearDown() override {
    if (!server_) return;
    server_->Stop();
    serving_.join();
    hub_->Shutdown();
    server_.reset();
    router_.reset();
    api_.reset();
    hub_.reset();
  }

  void StartServer(http::WebSocketHubOptions options = {}) {
    hub_ = std::make_unique<http::WebSocketHub>(options);
    api_ = std::make_unique<handler::Handler>(database::DB(), kSecret, *hub_);
    router_ = std::make_unique<http::Router>();
    api_->RegisterRoutes(*router_);
    // The route keeps a plain pointer to the handler, so api_ must live as long as the router can
    // call it.
    router_->GET("/ws", [api = api_.get()](http::Context& c) {
      api->HandleWebSocket(c);
    });
    // Port 0 lets the system choose a free port, so test processes can run side by side; port()
    // gives the one to connect to.
    server_ = std::make_unique<http::Server>(
        *router_, http::ServerOptions{.address = "127.0.0.1", .port = 0});
    // Listening comes before the thread starts, so a client may connect as soon as StartServer
    // returns, even if Run has not begun.
    ASSERT_TRUE(server_->Listen());
    serving_ = std::thread([this] { server_->Run(); });
  }

  int port() const { return server_->port(); }
  std::string Login(const std::string& username) {
    return identitytest::Login(port(), username, kPassword);
  }
  std::unique_ptr<WsClient> Open(const std::string& username,
                                 int64_t organization_id,
                                 int receive_buffer = 0) {
    // Each call logs in afresh, giving the client a session of its own. A test that wants to end
    // the session logs in itself and keeps the token.
    return wstest::Open(port(), Login(username), organization_id,
                        receive_buffer);
  }
  // A client can finish its handshake before the hub has counted it, and an event published in
  // that gap could miss it. Tests therefore wait here before they publish.
  bool WaitConnections(size_t count) {
    return Eventually([&] { return hub_->ConnectionCount() == count; });
  }

  // Publishes an inbound order the way the outbox's tail does and
  // returns the message clients should get.
  std::string Publish(int64_t organization_id, int64_t order_id,
                      size_t padding = 0) {
    handler::HubStockUpdatePublisher publisher(*hub_);
    TestOrder order{order_id, "IN-" + std::to_string(order_id),
                    std::string(padding, 'p')};
    publisher.Publish(organization_id,
                      service::StockUpdatePayload(organization_id, "inbound",
                                                  order_id, order));
    // Written out by hand and not with the serializer, so that field names, their order and the
    // number format are checked too. Order 41 must carry "order_id":41 and "order_no":"IN-41".
    return R"({"type":"stock_update","action":"inbound","organization_id":)" +
           std::to_string(organization_id) + R"(,"order_id":)" +
           std::to_string(order_id) + R"(,"data":{"id":)" +
           std::to_string(order_id) + R"(,"order_no":"IN-)" +
           std::to_string(order_id) + R"(","padding":")" + order.Padding +
           R"("}})";
  }

  // Two clients of the north: the first reads, the second (with a small
  // receive buffer, to back the server up sooner) does not yet.
  std::pair<std::unique_ptr<WsClient>, std::unique_ptr<WsClient>>
  OpenReadingAndStalled() {
    auto reading = Open("hub_alice", north_);
    auto stalled = Open("hub_bob", north_, /*receive_buffer=*/4096);
    EXPECT_TRUE(WaitConnections(2));
    reading->StartReading();
    return {std::move(reading), std::move(stalled)};
  }

  // Large events for the north, published while `reader` keeps up (it is
  // never more than 64 behind) until the hub has dropped a client, then
  // `extra` more; `reader` ends up with every one of them.
  struct Flood {
    int published = 0;
    int received = 0;
  };
  // The stalled client fills its socket buffers and then its queue in the hub, until the hub gives
  // it up and the connection count falls. Callers should check for failures before using the
  // counts, as the flood stops early when the reader loses an event.
  Flood FloodUntilDropped(WsClient& reader, int extra) {
    Flood flood;
    // Reads until at most `lag` events are outstanding. With lag 64, 65 published and none
    // received, it reads one.
    auto take = [&](int lag) {
      while (flood.published - flood.received > lag) {
        std::optional<Frame> frame = reader.Next();
        if (!frame || frame->kind != Frame::Kind::kText) {
          ADD_FAILURE() << "the reading client lost its events";
          return false;
        }
        ++flood.received;
      }
      return true;
    };
    size_t connections = hub_->ConnectionCount();
    // The cap ends the loop if no client is dropped; 2000 events of 64 KiB are about 131 MB.
    while (hub_->ConnectionCount() == connections && flood.published < 2000) {
      Publish(north_, ++flood.published, 64 * 1024);
      if (!take(64)) return flood;
    }
    EXPECT_EQ(hub_->ConnectionCount(), connections - 1) << "never dropped";
    // These come after the drop, so the reader must get them and the dropped client must not.
    for (int i = 0; i < extra; ++i) Publish(north_, ++flood.published, 64);
    take(0);
    return flood;
  }

  static ::testing::AssertionResult IsText(const std::optional<Frame>& frame,
                                           const std::string& text) {
    if (!frame) return ::testing::AssertionFailure() << "no frame";
    if (frame->kind != Frame::Kind::kText || frame->text != text) {
      // Cut to 200 characters, since a flood message is over 64 KiB.
      return ::testing::AssertionFailure() << "got kind " << int(frame->kind)
                                           << " " << frame->text.substr(0, 200);
    }
    return ::testing::AssertionSuccess();
  }
  // Code 0 is what the tests expect when the hub ends a single client's connection, and 1001 when
  // it closes them all. In the failure text -1 means that no frame came.
  static ::testing::AssertionResult IsClose(const std::optional<Frame>& frame,
                                            int code) {
    if (frame && frame->kind == Frame::Kind::kClose &&
        frame->close_code == code) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << (frame ? int(frame->kind) : -1) << " code "
           << (frame ? frame->close_code : -1) << " "
           << (frame ? frame->text.substr(0, 200) : "");
  }

  static inline int64_t north_ = 0;
  static inline int64_t south_ = 0;
  // The ids are filled in by SetUpTestSuite, once the users exist.
  static inline LossCase losses_[] = {
      {"membership removed", "hub_leaver",
       "DELETE FROM user_organizations WHERE user_id = {user}"},
      {"organization disabled", "hub_closed",
       "UPDATE organizations SET status = 'inactive' WHERE id = {org}"},
      {"every role removed", "hub_demoted",
       "DELETE FROM user_roles WHERE user_id = {user}"},
  };

  std::unique_ptr<http::WebSocketHub> hub_;
  std::unique_ptr<handler::Handler> api_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Server> server_;
  std::thread serving_;
};

TEST_F(WebSocketHubTest, EventReachesEachClientOfItsOrganizationOnce) {
  StartServer();
  auto alice = Open("hub_alice", north_);
  auto bob = Open("hub_bob", north_);
  auto carol = Open("hub_carol", south_);
  ASSERT_TRUE(WaitConnections(3));
  for (WsClient* client : {alice.get(), bob.get(), carol.get()}) {
    client->StartReading();
  }

  std::string north_event = Publish(north_, 41);
  EXPECT_TRUE(IsText(alice->Next(), north_event));
  EXPECT_TRUE(IsText(bob->Next(), north_event));
  // Had the north event reached carol, it would come before her own.
  std::string south_event = Publish(south_, 42);
  EXPECT_TRUE(IsText(carol->Next(), south_event));
  for (WsClient* client : {alice.get(), bob.get(), carol.get()}) {
    // Silence for 300 ms after the expected event shows that it was not sent twice.
    EXPECT_FALSE(client->Next(milliseconds(300)));
  }
}

TEST_F(WebSocketHubTest, LogoutClosesTheConnectionAtTheNextEvent) {
  StartServer();
  // The token is kept so that the logout ends alice's session and leaves bob's alone.
  std::string token = Login("hub_alice");
  auto alice = wstest::Open(port(), token, north_);
  auto bob = Open("hub_bob", north_);
  ASSERT_TRUE(WaitConnections(2));
  alice->StartReading();
  bob->StartReading();
  ASSERT_EQ(testsupport::Request(port(), "POST", "/api/auth/logout",
                                 identitytest::Bearer(token))
                .status,
            200);

  std::string event = Publish(north_, 43);
  // The close comes in place of the event: alice must not see data published after her logout.
  // Bob's copy shows that the event did go out.
  EXPECT_TRUE(IsClose(alice->Next(), 0));
  EXPECT_TRUE(IsText(bob->Next(), event));
  EXPECT_TRUE(WaitConnections(1));
}

TEST_F(WebSocketHubTest, AccessLostBetweenEventsClosesAtTheNextOne) {
  StartServer();
  for (const LossCase& loss : losses_) {
    auto client = Open(loss.username, loss.organization_id);
    ASSERT_TRUE(WaitConnections(1)) << loss.name;
    client->StartReading();
    // The first event proves that the client had access, so the close further down is due to the
    // revocation.
    EXPECT_TRUE(IsText(client->Next(), Publish(loss.organization_id, 44)))
        << loss.name;

    db_->Exec(Fill(loss.revoke_sql, loss.user_id, loss.organization_id));
    Publish(loss.organization_id, 45);
    EXPECT_TRUE(IsClose(client->Next(), 0)) << loss.name;
    // The next case waits for a count of exactly 1, which needs this connection gone first.
    EXPECT_TRUE(WaitConnections(0)) << loss.name;
  }
}

TEST_F(WebSocketHubTest, SlowClientIsDroppedWhileOthersKeepReceiving) {
  // Long enough for the stalled client to catch up after the drop.
  StartServer({.close_timeout = milliseconds(60000)});
  auto [fast, slow] = OpenReadingAndStalled();
  Flood flood = FloodUntilDropped(*fast, 20);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(flood.received, flood.published);

  // The dropped client still gets what was queued for it, then a close
  // frame.
  slow->StartReading();
  int late = 0;
  std::optional<Frame> frame;
  while ((frame = slow->Next()) && frame->kind == Frame::Kind::kText) ++late;
  EXPECT_TRUE(IsClose(frame, 0));
  // At least 256 events must have been held for the client before it was given up.
  EXPECT_GE(late, 256);
  // published - 20 is the count up to the drop, and at least one of those must be missing. If the
  // drop came at event 300, published is 320 and late lies from 256 to 299.
  EXPECT_LT(late, flood.published - 20);
}

TEST_F(WebSocketHubTest, ClientThatNeverReadsIsCutAfterTheCloseDeadline) {
  StartServer({.close_timeout = milliseconds(300)});
  auto [fast, stalled] = OpenReadingAndStalled();
  FloodUntilDropped(*fast, 0);
  ASSERT_FALSE(HasFailure());
  // Well past the 300 ms deadline, so the connection has been cut before the client reads its
  // first byte.
  std::this_thread::sleep_for(milliseconds(1000));

  // What the kernel had buffered arrives, then the end without a close.
  stalled->StartReading();
  std::optional<Frame> frame;
  // Skips the events that had already left the hub; what ends them is checked below.
  while ((frame = stalled->Next()) && frame->kind == Frame::Kind::kText) {
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, Frame::Kind::kEnd) << frame->close_code;
}

TEST_F(WebSocketHubTest, CloseAllSaysGoingAwayAndRefusesNewcomers) {
  StartServer();
  auto alice = Open("hub_alice", north_);
  auto carol = Open("hub_carol", south_);
  ASSERT_TRUE(WaitConnections(2));
  alice->StartReading();
  carol->StartReading();

  // Both organizations' clients must be told, each with 1001, the code for going away.
  hub_->CloseAll();
  EXPECT_TRUE(IsClose(alice->Next(), 1001));
  EXPECT_TRUE(IsClose(carol->Next(), 1001));
  EXPECT_TRUE(hub_->WaitClosed(milliseconds(5000)));

  Publish(north_, 46);  // dropped, without waiting
  // The handshake itself still succeeds; the refusal arrives as a close frame, and the newcomer is
  // not left in the count.
  auto late = Open("hub_dave", north_);
  late->StartReading();
  EXPECT_TRUE(IsClose(late->Next(), 1001));
  EXPECT_EQ(hub_->ConnectionCount(), 0u);
}

}  // namespace
