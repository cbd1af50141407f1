#pragma once

// One-shot tickets that open a WebSocket. The WebSocket endpoint takes no
// session token, so a signed-in client first asks for a ticket bound to its
// user, its current organization and its session, and presents it once.
// Where tickets live is the store's business: this process's memory, or the
// database, so that any instance spends a ticket any instance issued.
//
//   auto ticket = tickets.Issue(user_id, organization_id, bearer_token);
//   ...
//   auto presented = tickets.Consume(query_ticket);  // spent either way

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// Holds issued tickets until they are spent or purged.
class TicketStore {
 public:
  virtual ~TicketStore() = default;
  virtual util::Status Put(const WebSocketTicket& ticket) = 0;
  // Removes the ticket and returns it; nullopt when it is unknown or spent.
  // Of concurrent takers of one ticket at most one gets it.
  virtual util::Result<std::optional<WebSocketTicket>> Take(
      std::string_view ticket) = 0;
  // Drops tickets that expired before `now`.
  virtual void PurgeExpired(WebSocketTicket::Clock::time_point now) = 0;
};

// The tickets of this process alone.
class MemoryTicketStore final : public TicketStore {
 public:
  util::Status Put(const WebSocketTicket& ticket) override;
  util::Result<std::optional<WebSocketTicket>> Take(
      std::string_view ticket) override;
  void PurgeExpired(WebSocketTicket::Clock::time_point now) override;

 private:
  std::mutex mu_;
  std::unordered_map<std::string, WebSocketTicket> tickets_;
};

class WebSocketTicketService {
 public:
  using Clock = WebSocketTicket::Clock;
  using NowFunction = std::function<Clock::time_point()>;

  static constexpr Clock::duration kDefaultTTL = std::chrono::seconds(30);

  // A lifetime that is not positive falls back to the 30-second default.
  explicit WebSocketTicketService(TokenSigner signer,
                                  Clock::duration ttl = kDefaultTTL,
                                  NowFunction now = Clock::now,
                                  std::unique_ptr<TicketStore> store =
                                      std::make_unique<MemoryTicketStore>());
  WebSocketTicketService(const WebSocketTicketService&) = delete;
  WebSocketTicketService& operator=(const WebSocketTicketService&) = delete;

  // `sessionToken`, when given (even empty), must be a live token of
  // `userID`; the ticket then carries its session. ErrInvalidOrganizationID
  // when either id is below 1.
  util::Result<WebSocketTicket> Issue(
      int64_t userID, int64_t organizationID,
      std::optional<std::string_view> sessionToken = std::nullopt);
  // A ticket is spent by the first attempt to use it, whether that attempt
  // succeeds or not.
  util::Result<WebSocketTicket> Consume(std::string_view ticket);

 private:
  TokenSigner signer_;
  const Clock::duration ttl_;
  const NowFunction now_;
  std::unique_ptr<TicketStore> store_;
};

}  // namespace service
