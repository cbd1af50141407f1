#pragma once

// One-shot tickets that open a WebSocket. The WebSocket endpoint takes no
// session token, so a signed-in client first asks for a ticket bound to its
// user, its current organization and its session, and presents it once.
// Tickets live only in this process's memory.
//
//   auto ticket = tickets.Issue(user_id, organization_id, bearer_token);
//   ...
//   auto presented = tickets.Consume(query_ticket);  // spent either way

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/session_token.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrWebSocketTicketInvalid{
    "websocket ticket invalid or already used"};
inline constexpr util::ErrorKind ErrWebSocketTicketExpired{
    "websocket ticket expired"};

struct WebSocketTicket {
  using Clock = std::chrono::system_clock;

  std::string Ticket;  // 64 lowercase hexadecimal characters
  int64_t UserID = 0;
  int64_t OrganizationID = 0;
  Clock::time_point IssuedAt;
  Clock::time_point ExpiresAt;
  // The session that asked for the ticket; empty and 0 when no token was
  // given.
  std::string SessionID;
  int64_t SessionExpiresAt = 0;
};

class WebSocketTicketService {
 public:
  using Clock = WebSocketTicket::Clock;
  using NowFunction = std::function<Clock::time_point()>;

  static constexpr Clock::duration kDefaultTTL = std::chrono::seconds(30);

  // A lifetime that is not positive falls back to the 30-second default.
  explicit WebSocketTicketService(TokenSigner signer,
                                  Clock::duration ttl = kDefaultTTL,
                                  NowFunction now = Clock::now);
  WebSocketTicketService(const WebSocketTicketService&) = delete;
  WebSocketTicketService& operator=(const WebSocketTicketService&) = delete;

  // `sessionToken`, when given (even empty), must be a live token of
  // `userID`; the ticket then carries its session. ErrInvalidOrganizationID
  // when either id is below 1.
  util::Result<WebSocketTicket> Issue(
      int64_t userID, int64_t organizationID,
      std::optional<std::string_view> sessionToken = std::nullopt);
  // A ticket is spent by the first attempt to use it, whether that attempt
  // succeeds or not. Holds the table's lock while the session is checked
  // (ticket lock first, then the revoked-session lock).
  util::Result<WebSocketTicket> Consume(std::string_view ticket);

 private:
  void purgeExpiredLocked(Clock::time_point now);

  TokenSigner signer_;
  const Clock::duration ttl_;
  const NowFunction now_;
  std::mutex mu_;
  std::unordered_map<std::string, WebSocketTicket> tickets_;
};

}  // namespace service
