/*
 * Checks the one-time tickets that a signed-in user trades for a WebSocket connection. Issue binds
 * a ticket to a user, an organization and, when a token is given, its session; Consume hands the
 * ticket back once and forgets it. Ticket age follows the fixture's now_, while the tokens take
 * their expiry from the real clock, so the two move separately. One case races threads over a
 * single service.
 */
#include "service/websocket_ticket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service/revoked_sessions.h"
#include "unix_now.h"

namespace service {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
using Clock = WebSocketTicketService::Clock;

constexpr char kSecret[] = "ticket-test-key";

// The session argument keeps tokens apart, since a session revoked by one case is still revoked
// for the cases after it; secret lets a case sign with a foreign key.
std::string Token(int64_t user_id, std::string session = "s",
                  const char* secret = kSecret) {
  SimpleToken claims;
  claims.SessionID = std::move(session);
  claims.UserID = user_id;
  claims.Username = "u";
  claims.Exp = UnixNow() + 3600;
  return *TokenSigner(secret).Issue(claims);
}

// A service whose clock reads `now`, which the test moves.
class TicketTest : public ::testing::Test {
 protected:
  // Declared ahead of tickets_, as members are initialized in that order and the service's clock
  // reads this one.
  Clock::time_point now_ = Clock::now();
  WebSocketTicketService tickets_{TokenSigner(kSecret), seconds(30),
                                  [this] { return now_; }};

  // Gives an empty text on success, so comparing it with an expected error also fails when nothing
  // was refused.
  std::string ErrorOf(const util::Result<WebSocketTicket>& result) {
    return result ? "" : result.error().text();
  }
};

TEST_F(TicketTest, TicketIsLowerHexBoundToUserOrganizationAndSession) {
  std::string token = Token(7);
  auto first = tickets_.Issue(7, 3, token);
  auto second = tickets_.Issue(7, 3, token);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Ticket, second->Ticket);
  for (const auto& ticket : {*first, *second}) {
    EXPECT_EQ(ticket.Ticket.size(), 64u);
    EXPECT_EQ(ticket.Ticket.find_first_not_of("0123456789abcdef"),
              std::string::npos)
        << ticket.Ticket;
  }
  EXPECT_EQ(first->UserID, 7);
  EXPECT_EQ(first->OrganizationID, 3);
  EXPECT_EQ(first->IssuedAt, now_);
  EXPECT_EQ(first->ExpiresAt, now_ + seconds(30));
  EXPECT_EQ(first->SessionID, TokenSessionID(token));
  EXPECT_GT(first->SessionExpiresAt, UnixNow());

  // Without a token no session is bound, which shows as an empty id and an expiry of 0.
  auto without_token = tickets_.Issue(7, 3);
  ASSERT_TRUE(without_token);
  EXPECT_EQ(without_token->SessionID, "");
  EXPECT_EQ(without_token->SessionExpiresAt, 0);
}

TEST_F(TicketTest, IssueRefusals) {
  struct Case {
    const char* name;
    int64_t user_id;
    int64_t organization_id;
    // No value means that Issue is called without a token, which is allowed; an empty string is
    // passed on and refused as malformed.
    std::optional<std::string> token;
    std::string error;
  } cases[] = {
      {"no user", 0, 3, std::nullopt, "请选择有效的公司"},
      {"no organization", 7, 0, std::nullopt, "请选择有效的公司"},
      {"negative organization", 7, -1, Token(7), "请选择有效的公司"},
      {"another user's token", 7, 3, Token(8),
       "websocket ticket invalid or already used"},
      {"empty token", 7, 3, "", "invalid token format"},
      {"foreign signature", 7, 3, Token(7, "s", "other"),
       "invalid token signature"},
  };
  for (const Case& c : cases) {
    auto issued = c.token ? tickets_.Issue(c.user_id, c.organization_id,
                                           std::string_view(*c.token))
                          : tickets_.Issue(c.user_id, c.organization_id);
    EXPECT_EQ(ErrorOf(issued), c.error) << c.name;
  }
}

TEST_F(TicketTest, ConsumedOnceWhateverTheOutcome) {
  auto ticket = tickets_.Issue(7, 3, std::string_view(Token(7)));
  ASSERT_TRUE(ticket);
  auto consumed = tickets_.Consume(ticket->Ticket);
  ASSERT_TRUE(consumed) << consumed.error().text();
  EXPECT_EQ(consumed->UserID, 7);
  EXPECT_EQ(ErrorOf(tickets_.Consume(ticket->Ticket)),
            "websocket ticket invalid or already used");
  EXPECT_EQ(ErrorOf(tickets_.Consume("")),
            "websocket ticket invalid or already used");
  // Right length and alphabet, but never issued: it gets the same answer as a spent one.
  EXPECT_EQ(ErrorOf(tickets_.Consume(std::string(64, 'a'))),
            "websocket ticket invalid or already used");
}

TEST_F(TicketTest, ValidThroughItsExpiryInstantOnly) {
  auto on_time = tickets_.Issue(7, 3);
  auto late = tickets_.Issue(7, 3);
  ASSERT_TRUE(on_time && late);
  // Exactly 30 seconds on, a ticket still holds; one nanosecond later it does not. The late ticket
  // is used up by its refusal, so the second try finds nothing.
  now_ += seconds(30);
  EXPECT_TRUE(tickets_.Consume(on_time->Ticket));
  now_ += nanoseconds(1);
  EXPECT_EQ(ErrorOf(tickets_.Consume(late->Ticket)),
            "websocket ticket expired");
  EXPECT_EQ(ErrorOf(tickets_.Consume(late->Ticket)),
            "websocket ticket invalid or already used");
}

TEST_F(TicketTest, IssuePurgesExpiredTicketsOnly) {
  auto old_ticket = tickets_.Issue(7, 3);
  now_ += seconds(20);
  auto recent = tickets_.Issue(7, 3);
  now_ += seconds(11);  // the first is past its expiry, the second is not
  // Issuing at 31 seconds does the purge. The first ticket ended at 30; the second, issued at 20,
  // runs until 50.
  ASSERT_TRUE(tickets_.Issue(7, 3));
  // A purged ticket is unknown; one still held would be reported expired.
  EXPECT_EQ(ErrorOf(tickets_.Consume(old_ticket->Ticket)),
            "websocket ticket invalid or already used");
  EXPECT_TRUE(tickets_.Consume(recent->Ticket));
}

TEST_F(TicketTest, ConsumeWithoutIssueDoesNotPurge) {
  auto ticket = tickets_.Issue(7, 3);
  auto other = tickets_.Issue(7, 3);
  now_ += seconds(31);
  // Both tickets report expired rather than unknown, so consuming the one left the other held.
  EXPECT_EQ(ErrorOf(tickets_.Consume(other->Ticket)),
            "websocket ticket expired");
  EXPECT_EQ(ErrorOf(tickets_.Consume(ticket->Ticket)),
            "websocket ticket expired");
}

TEST_F(TicketTest, LogoutAfterIssueSpoilsTheTicket) {
  std::string token = Token(7, "logout-after-issue");
  auto ticket = tickets_.Issue(7, 3, token);
  ASSERT_TRUE(ticket);
  // Nothing touches the ticket itself; it is spoiled through the session id it took from the token
  // at issue.
  revokedSessions().Add(TokenSessionID(token), UnixNow() + 3600, UnixNow());
  EXPECT_EQ(ErrorOf(tickets_.Consume(ticket->Ticket)), "session revoked");
  EXPECT_EQ(ErrorOf(tickets_.Issue(7, 3, token)), "session revoked");
}

// Clients racing for the same tickets while others sign out and new
// tickets are issued: each ticket opens exactly one connection.
TEST_F(TicketTest, EachTicketIsSpentOnceAcrossThreads) {
  constexpr int kTickets = 400;
  constexpr int kRacers = 3;
  std::string token = Token(7, "racing-session");
  std::vector<std::string> issued;
  for (int i = 0; i < kTickets; ++i) {
    auto ticket = tickets_.Issue(7, 3, token);
    ASSERT_TRUE(ticket);
    issued.push_back(ticket->Ticket);
  }
  // Sized once at construction, because atomics can be neither copied nor moved.
  std::vector<std::atomic<int>> spent(kTickets);
  std::vector<std::thread> threads;
  for (int r = 0; r < kRacers; ++r) {
    threads.emplace_back([&, r] {
      for (int i = 0; i < kTickets; ++i) {
        // Racers 0 and 2 go upwards from 0 and racer 1 downwards from 399, so they meet both side
        // by side and from opposite ends.
        int index = r % 2 ? kTickets - 1 - i : i;
        if (tickets_.Consume(issued[index])) ++spent[index];
      }
    });
  }
  // Issuing purges under the same lock; revoking another session takes
  // the revoked-session lock that consuming takes second.
  threads.emplace_back([&] {
    for (int i = 0; i < kTickets; ++i) {
      // Issued for another user and never consumed, so these tickets stay out of the count.
      ASSERT_TRUE(tickets_.Issue(8, 3));
      revokedSessions().Add("other-session-" + std::to_string(i),
                            UnixNow() + 3600, UnixNow());
    }
  });
  for (std::thread& thread : threads) thread.join();

  // Exactly one: 0 would mean that a ticket was lost, 2 or more that it was spent twice.
  for (int i = 0; i < kTickets; ++i) EXPECT_EQ(spent[i], 1) << i;
}

TEST(TicketLifetimeTest, NonPositiveLifetimeFallsBackToThirtySeconds) {
  Clock::time_point now = Clock::now();
  // Taken literally, these lifetimes would give tickets that expire at or before their own issue.
  for (auto ttl : {Clock::duration::zero(), -Clock::duration(seconds(5))}) {
    WebSocketTicketService tickets(TokenSigner(kSecret), ttl,
                                   [now] { return now; });
    EXPECT_EQ(tickets.Issue(1, 1)->ExpiresAt, now + seconds(30));
  }
}

}  // namespace
}  // namespace service
