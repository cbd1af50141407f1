// Tickets and the /ws endpoint against the real binary: every refusal, the
// handshake, what clients may send, and the log lines.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "identity_fixture.h"
#include "shared_server.h"
#include "ws_client.h"
#include "ws_fixture.h"

namespace {

using identitytest::Bearer;
using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;
using testsupport::HttpResponse;
using testsupport::Request;
using testsupport::TestDatabase;
using wstest::Eventually;
using wstest::Frame;
using wstest::WsClient;

// Expected with status 401. A missing, unknown, spent or logged-out ticket gets the same text, so
// the answer does not tell a client which it was.
constexpr char kTicketRefused[] = "WebSocket 票据无效或已过期";
// Expected with status 403: the caller is known, but may not use the organization.
constexpr char kInaccessible[] = "当前公司不可访问";

// One database and one server process serve the whole suite, so tests must not spoil what others
// need. closing_ and leaving_ exist to lose their access in one test, while home_ stays usable
// throughout. member_ is left out of foreign_ on purpose, which makes it the organization to be
// refused.
class WebSocketEndpointTest
    : public testsupport::SharedServerTest<WebSocketEndpointTest> {
 protected:
  static void SetUpTestSuite() {
    TestDatabase* opened = OpenDatabase("websocket");
    if (opened == nullptr) return;
    TestDatabase& db = *opened;
    home_ = identitytest::CreateOrganization(db, "WS-HOME");
    foreign_ = identitytest::CreateOrganization(db, "WS-FOREIGN");
    closing_ = identitytest::CreateOrganization(db, "WS-CLOSING");
    leaving_ = identitytest::CreateOrganization(db, "WS-LEAVING");
    member_ = identitytest::CreateUser(db, "ws_member", "member-pass-1",
                                       {"warehouse_admin"});
    for (int64_t organization : {home_, closing_, leaving_}) {
      identitytest::AddMembership(db, member_, organization);
    }
    // Has a membership but no role, so a refusal can come from the missing role alone.
    int64_t roleless = identitytest::CreateUser(db, "ws_roleless", "x-pass-1");
    identitytest::AddMembership(db, roleless, home_);

    StartServer(identitytest::ServerSettingsFor(db));
    // A fatal assertion inside a helper returns from that helper alone. Without this check the
    // logins would go on against a server that did not start.
    if (HasFatalFailure()) return;
    member_token_ = identitytest::Login(port(), "ws_member", "member-pass-1");
    roleless_token_ = identitytest::Login(port(), "ws_roleless", "x-pass-1");
  }

  // Sends a valid handshake as an ordinary request, so that a refusal can be read as a normal HTTP
  // response with status and body.
  static HttpResponse Upgrade(const std::string& target) {
    return Request(port(), "GET", target, wstest::HandshakeHeaders());
  }
  static bool StderrHas(const std::string& text) {
    return server_->Stderr().find(text) != std::string::npos;
  }

  static int64_t home_, foreign_, closing_, leaving_, member_;
  static std::string member_token_, roleless_token_;
};

int64_t WebSocketEndpointTest::home_ = 0;
int64_t WebSocketEndpointTest::foreign_ = 0;
int64_t WebSocketEndpointTest::closing_ = 0;
int64_t WebSocketEndpointTest::leaving_ = 0;
int64_t WebSocketEndpointTest::member_ = 0;
std::string WebSocketEndpointTest::member_token_;
std::string WebSocketEndpointTest::roleless_token_;

TEST_F(WebSocketEndpointTest, TicketAnswerHoldsTicketAndExpiry) {
  // Not std::time(): it may read a coarse clock a few milliseconds behind
  // the server's.
  auto seconds_now = [] {
    return std::chrono::floor<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // The server reads its clock somewhere between the two readings. If they are 100 and 101,
  // expires_at must lie from 130 to 131, which pins the lifetime to 30 seconds without depending
  // on when a second turns.
  int64_t before = seconds_now();
  HttpResponse first = wstest::RequestTicket(port(), member_token_, home_);
  int64_t after = seconds_now();
  ASSERT_EQ(first.status, 200) << first.body;
  boost::json::object body = Body(first);
  EXPECT_EQ(body.at("code"), 0);
  EXPECT_EQ(body.at("message"), "success");
  const boost::json::object& data = body.at("data").as_object();
  EXPECT_EQ(Keys(data), (std::vector<std::string>{"ticket", "expires_at"}));
  std::string ticket(data.at("ticket").as_string());
  // 64 lowercase hex digits, which is 32 bytes.
  EXPECT_EQ(ticket.size(), 64u);
  EXPECT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos);
  int64_t expires_at = data.at("expires_at").as_int64();
  EXPECT_GE(expires_at, before + 30);
  EXPECT_LE(expires_at, after + 30);

  // A second request by the same user for the same organization must give a new ticket, not repeat
  // the one still open.
  EXPECT_NE(wstest::Ticket(port(), member_token_, home_), ticket);
}

TEST_F(WebSocketEndpointTest, TicketNeedsTokenAndAccessibleOrganization) {
  // Takes the headers by value, so each case extends a copy of its own.
  auto with_organization = [](testsupport::HeaderList headers,
                              const std::string& organization) {
    headers.emplace_back("X-Organization-ID", organization);
    return headers;
  };
  // Each case breaks one thing: the first two name an accessible organization, so the token is at
  // fault, and the last two carry a good token, so the organization is.
  struct Case {
    const char* name;
    testsupport::HeaderList headers;
    int status;
    std::string message;
  } cases[] = {
      {"no token", with_organization({}, std::to_string(home_)), 401,
       "missing authorization header"},
      {"bad token", with_organization(Bearer("x.y.z"), std::to_string(home_)),
       401, "invalid or expired token"},
      {"no organization", Bearer(member_token_), 400,
       "请选择有效的公司（X-Organization-ID 必须为正整数）"},
      {"not a member",
       with_organization(Bearer(member_token_), std::to_string(foreign_)), 403,
       kInaccessible},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(
        Request(port(), "POST", "/api/auth/websocket-ticket", c.headers),
        c.status, c.message))
        << c.name;
  }
}

TEST_F(WebSocketEndpointTest, EveryRefusalComesBeforeTheUpgrade) {
  // A ticket spent by a successful connection.
  std::string used = wstest::Ticket(port(), member_token_, home_);
  {
    WsClient client;
    ASSERT_EQ(client.Connect(port(), "/ws?ticket=" + used), 101);
  }
  // A ticket whose session has ended since it was issued.
  std::string session =
      identitytest::Login(port(), "ws_member", "member-pass-1");
  // The ticket has to be taken before the logout, as the session's token is needed to ask for it.
  // The separate login keeps member_token_ valid for the other tests.
  std::string logged_out = wstest::Ticket(port(), session, home_);
  ASSERT_EQ(Request(port(), "POST", "/api/auth/logout", Bearer(session)).status,
            200);
  // Tickets whose access has gone since they were issued.
  std::string closed = wstest::Ticket(port(), member_token_, closing_);
  // Changed after the ticket was issued, so the upgrade itself has to look at the organization's
  // present state. The same holds for the membership deleted below.
  db_->Exec("UPDATE organizations SET status = 'inactive' WHERE id = " +
            std::to_string(closing_));
  std::string left = wstest::Ticket(port(), member_token_, leaving_);
  db_->Exec("DELETE FROM user_organizations WHERE organization_id = " +
            std::to_string(leaving_));
  // The case below expects 403 and not 401, so a user without a role does get a ticket and is
  // turned away at the upgrade.
  std::string roleless = wstest::Ticket(port(), roleless_token_, home_);

  struct Case {
    const char* name;
    std::string target;
    int status;
    const char* message;
  } cases[] = {
      {"no ticket", "/ws", 401, kTicketRefused},
      {"empty ticket", "/ws?ticket=", 401, kTicketRefused},
      {"unknown ticket", "/ws?ticket=" + std::string(64, 'a'), 401,
       kTicketRefused},
      {"used ticket", "/ws?ticket=" + used, 401, kTicketRefused},
      {"logged out", "/ws?ticket=" + logged_out, 401, kTicketRefused},
      {"organization inactive", "/ws?ticket=" + closed, 403, kInaccessible},
      {"membership removed", "/ws?ticket=" + left, 403, kInaccessible},
      {"no enabled role", "/ws?ticket=" + roleless, 403, kInaccessible},
  };
  // Each ticket is presented once in this loop. That matters for the check after it, where the
  // ticket that got 403 here must get 401.
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Upgrade(c.target), c.status, c.message)) << c.name;
  }
  // Refused tickets are spent too.
  EXPECT_TRUE(IsFailure(Upgrade("/ws?ticket=" + closed), 401, kTicketRefused));
  // The endpoint answers GET alone; another method finds no route.
  EXPECT_EQ(Request(port(), "POST", "/ws").status, 404);
}

TEST_F(WebSocketEndpointTest, MalformedHandshakeSpendsTheTicket) {
  std::string plain = wstest::Ticket(port(), member_token_, home_);
  // A plain GET without the upgrade headers: the ticket is good, the handshake is not.
  HttpResponse not_upgrade = Request(port(), "GET", "/ws?ticket=" + plain);
  EXPECT_EQ(not_upgrade.status, 400) << not_upgrade.body;

  std::string old_version = wstest::Ticket(port(), member_token_, home_);
  // Sent as raw bytes to control the version header. All else in the handshake is valid, so
  // version 8 alone causes the 426, whose answer must name the supported version 13.
  std::string answer = testsupport::RawExchange(
      port(), "GET /ws?ticket=" + old_version +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                  "Upgrade: websocket\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 8\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 426 ")) << answer;
  EXPECT_NE(answer.find("Sec-WebSocket-Version: 13\r\n"), std::string::npos)
      << answer;

  // This handshake is well formed, so the 401 can come only from the ticket, which the 400 above
  // has already used up.
  EXPECT_TRUE(IsFailure(Upgrade("/ws?ticket=" + plain), 401, kTicketRefused));
  // The log line may arrive after the client has its answer, hence the wait.
  EXPECT_TRUE(Eventually([] { return StderrHas("WebSocket 升级失败: "); }));
  // The request log shows what each client was answered.
  EXPECT_TRUE(Eventually([] {
    std::string out = server_->Stdout();
    return out.find(R"(| 400 |)") != std::string::npos &&
           out.find(R"(| 426 |)") != std::string::npos;
  })) << server_->Stdout();
}

TEST_F(WebSocketEndpointTest, ClientMessagesAreDroppedUpToTheSizeLimit) {
  WsClient within;
  ASSERT_EQ(
      within.Connect(
          port(), "/ws?ticket=" + wstest::Ticket(port(), member_token_, home_)),
      101);
  // Binary and text messages are both accepted and dropped. The explicit length of 3 states how
  // many bytes are sent.
  within.Send(std::string("\x01\x02\x03", 3), /*binary=*/true);
  // Exactly the limit; the oversized client below sends one byte more.
  within.Send(std::string(4096, 'x'));
  // Still open: the server answers our close with its own. A normal close
  // is logged; only "going away" is not.
  EXPECT_EQ(within.Close(1000), 1000);
  EXPECT_TRUE(
      Eventually([] { return StderrHas("WebSocket error: close 1000"); }));

  WsClient oversized;
  ASSERT_EQ(
      oversized.Connect(
          port(), "/ws?ticket=" + wstest::Ticket(port(), member_token_, home_)),
      101);
  oversized.Send(std::string(4097, 'x'));
  oversized.StartReading();
  std::optional<Frame> frame = oversized.Next();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->kind, Frame::Kind::kClose) << frame->text;
  // 1009 is the protocol's code for a message that is too big.
  EXPECT_EQ(frame->close_code, 1009);

  // One client's violation must leave the server answering others.
  EXPECT_EQ(Request(port(), "GET", "/api/health").status, 200);
}

TEST_F(WebSocketEndpointTest, ConnectionsAndClientClosesAreLogged) {
  // Only what this test's connections log counts: the suite's earlier tests
  // opened and closed connections on the same server, and the last of their
  // disconnections may still be logged after this test starts. Each search
  // therefore starts behind the line the previous step waited for.
  size_t from = server_->Stderr().size();
  // Moves `from` only on a match, so Eventually can call it again and search from the same place.
  // A 40-byte text found at 500 moves it to 540, and a line already matched cannot satisfy the
  // next step.
  auto logged_after = [&from](const std::string& text) {
    const size_t at = server_->Stderr().find(text, from);
    if (at == std::string::npos) return false;
    from = at + text.size();
    return true;
  };
  auto first = wstest::Open(port(), member_token_, home_);
  // Both are opened before the wait, since the line looked for reports a count of 2.
  auto second = wstest::Open(port(), member_token_, home_);
  EXPECT_TRUE(Eventually([&] {
    return logged_after("WebSocket 客户端已连接（公司 " +
                        std::to_string(home_) + "）。当前连接数：2");
  })) << server_->Stderr();
  // A completed handshake appears in the request log as status 101.
  EXPECT_TRUE(Eventually([] {
    return server_->Stdout().find(R"(| 101 |)") != std::string::npos;
  }));

  // The next wait moves `from` past the lines about the closes, so their start is kept here.
  const size_t closes_from = from;
  EXPECT_EQ(first->Close(1001), 1001);
  // The reason holds a real line break. The log must show it as a backslash and an n, so that a
  // client's text cannot begin a log line of its own.
  EXPECT_EQ(second->Close(4000, "bye\nforged line"), 4000);
  EXPECT_TRUE(Eventually([&] {
    return logged_after("WebSocket 客户端已断开。当前连接数：0");
  })) << server_->Stderr();
  // Read after the count has reached 0, when both closes have been handled; a missing 1001 line is
  // then truly absent and not just late.
  const std::string closes = server_->Stderr().substr(closes_from);
  EXPECT_NE(closes.find(R"(WebSocket error: close 4000: "bye\nforged line")"),
            std::string::npos)
      << closes;
  EXPECT_EQ(closes.find("WebSocket error: close 1001"), std::string::npos);
}

}  // namespace
