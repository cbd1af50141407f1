/*
 * Keeps tickets in the database under a hash of their text. Put and Take hash in the same way, so
 * a presented ticket finds its row, and Take fills the text back in from its own argument. Expiry
 * times pass between the chrono clock and the database's time type as microseconds since the
 * clock's epoch.
 */
#include "service/database_ticket_store.h"

#include <chrono>
#include <string>
#include <utility>

#include "repository/websocket_ticket.h"
#include "util/crypto.h"

namespace service {
namespace {

using Clock = WebSocketTicket::Clock;

std::string TicketHash(std::string_view ticket) {
  return util::LowerHex(util::Sha256(ticket));
}

// Parts finer than a microsecond are cut off, so a time that goes through Stored and Read can come
// back slightly changed.
util::Time Stored(Clock::time_point at) {
  return util::Time::FromUnixMicros(
      std::chrono::duration_cast<std::chrono::microseconds>(
          at.time_since_epoch())
          .count());
}

Clock::time_point Read(util::Time at) {
  return Clock::time_point(std::chrono::microseconds(at.UnixMicros()));
}

}  // namespace

util::Status DatabaseTicketStore::Put(const WebSocketTicket& ticket) {
  return repository::SaveWebSocketTicket(
      db_, {.TicketHash = TicketHash(ticket.Ticket),
            .UserID = ticket.UserID,
            .OrganizationID = ticket.OrganizationID,
            .SessionID = ticket.SessionID,
            .SessionExpiresAt = ticket.SessionExpiresAt,
            .ExpiresAt = Stored(ticket.ExpiresAt)});
}

util::Result<std::optional<WebSocketTicket>> DatabaseTicketStore::Take(
    std::string_view ticket) {
  auto taken = repository::TakeWebSocketTicket(db_, TicketHash(ticket));
  if (!taken) return util::Unexpected(taken.error());
  // An absent ticket is an empty success, kept apart from a failed read, which is returned as an
  // error above.
  if (!*taken) return std::nullopt;
  // Put saves no issue time, so IssuedAt comes back as the clock's epoch and says nothing about
  // the ticket's age.
  return WebSocketTicket{.Ticket = std::string(ticket),
                         .UserID = (*taken)->UserID,
                         .OrganizationID = (*taken)->OrganizationID,
                         .IssuedAt = {},
                         .ExpiresAt = Read((*taken)->ExpiresAt),
                         .SessionID = std::move((*taken)->SessionID),
                         .SessionExpiresAt = (*taken)->SessionExpiresAt};
}

void DatabaseTicketStore::PurgeExpired(Clock::time_point now) {
  (void)repository::PurgeWebSocketTickets(db_, Stored(now));
}

}  // namespace service
