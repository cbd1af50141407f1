/*
 * Issues random one-time tickets and redeems them through a TicketStore. Issue copies the
 * session's id and expiry into the ticket, so Consume can check the session again without seeing
 * the token. The store hands a ticket out by removing it, which is what makes it single-use. Both
 * sides read time from the injected clock.
 */
#include "service/websocket_ticket.h"

#include <utility>

#include "service/organization_access.h"
#include "util/crypto.h"

namespace service {
namespace {

// Becomes 64 characters in LowerHex, the length WebSocketTicket documents.
constexpr size_t kTicketBytes = 32;

}  // namespace

util::Status MemoryTicketStore::Put(const WebSocketTicket& ticket) {
  std::lock_guard lock(mu_);
  tickets_.emplace(ticket.Ticket, ticket);
  return {};
}

util::Result<std::optional<WebSocketTicket>> MemoryTicketStore::Take(
    std::string_view ticket) {
  // One lock covers both find and erase; with two, concurrent takers could both get the ticket.
  std::lock_guard lock(mu_);
  auto found = tickets_.find(std::string(ticket));
  if (found == tickets_.end()) return std::nullopt;
  // Moved out first, because erase destroys the entry.
  WebSocketTicket taken = std::move(found->second);
  tickets_.erase(found);
  return taken;
}

void MemoryTicketStore::PurgeExpired(WebSocketTicket::Clock::time_point now) {
  std::lock_guard lock(mu_);
  std::erase_if(tickets_, [now](const auto& entry) {
    // A ticket expiring exactly at `now` stays, in step with Consume, which still accepts it.
    return entry.second.ExpiresAt < now;
  });
}

WebSocketTicketService::WebSocketTicketService(
    TokenSigner signer, Clock::duration ttl, NowFunction now,
    std::unique_ptr<TicketStore> store)
    : signer_(std::move(signer)),
      ttl_(ttl > Clock::duration::zero() ? ttl : kDefaultTTL),
      now_(std::move(now)),
      store_(std::move(store)) {}

util::Result<WebSocketTicket> WebSocketTicketService::Issue(
    int64_t userID, int64_t organizationID,
    std::optional<std::string_view> sessionToken) {
  if (userID <= 0 || organizationID <= 0) {
    return util::Unexpected(util::Error(ErrInvalidOrganizationID));
  }
  auto random = util::RandomBytes(kTicketBytes);
  if (!random) return util::Unexpected(random.error());
  Clock::time_point now = now_();
  WebSocketTicket ticket;
  ticket.Ticket = util::LowerHex(*random);
  ticket.UserID = userID;
  ticket.OrganizationID = organizationID;
  ticket.IssuedAt = now;
  ticket.ExpiresAt = now + ttl_;
  // Tests presence, not emptiness: an empty token is validated too instead of counting as no
  // session.
  if (sessionToken) {
    auto claims = signer_.Validate(*sessionToken);
    if (!claims) return util::Unexpected(claims.error());
    if (claims->UserID != userID) {
      return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
    }
    ticket.SessionID = TokenSessionID(*sessionToken);
    ticket.SessionExpiresAt = claims->Exp;
  }
  // Purging on each issue removes tickets nobody presented, so they do not pile up and no timer is
  // needed.
  store_->PurgeExpired(now);
  if (auto stored = store_->Put(ticket); !stored) {
    return util::Unexpected(stored.error());
  }
  return ticket;
}

util::Result<WebSocketTicket> WebSocketTicketService::Consume(
    std::string_view ticket) {
  if (ticket.empty()) {
    return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
  }
  // Taken before the expiry and session checks, so a ticket that fails them is spent as well.
  auto taken = store_->Take(ticket);
  if (!taken) return util::Unexpected(taken.error());
  if (!*taken) {
    return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
  }
  WebSocketTicket consumed = std::move(**taken);
  // With the 30-second default, a ticket issued at 12:00:00 still works at 12:00:30 and fails just
  // after.
  if (now_() > consumed.ExpiresAt) {
    return util::Unexpected(util::Error(ErrWebSocketTicketExpired));
  }
  // An empty session id marks a ticket issued without a token, which has no session to check.
  if (!consumed.SessionID.empty()) {
    if (auto session =
            ValidateSession(consumed.SessionID, consumed.SessionExpiresAt);
        !session) {
      return util::Unexpected(session.error());
    }
  }
  return consumed;
}

}  // namespace service
