#include "service/websocket_ticket.h"

#include <utility>

#include "service/organization_access.h"
#include "util/crypto.h"

namespace service {
namespace {

constexpr size_t kTicketBytes = 32;

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

}  // namespace

WebSocketTicketService::WebSocketTicketService(TokenSigner signer,
                                               Clock::duration ttl,
                                               NowFunction now)
    : signer_(std::move(signer)),
      ttl_(ttl > Clock::duration::zero() ? ttl : kDefaultTTL),
      now_(std::move(now)) {}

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
  ticket.Ticket = LowerHex(*random);
  ticket.UserID = userID;
  ticket.OrganizationID = organizationID;
  ticket.IssuedAt = now;
  ticket.ExpiresAt = now + ttl_;
  if (sessionToken) {
    auto claims = signer_.Validate(*sessionToken);
    if (!claims) return util::Unexpected(claims.error());
    if (claims->UserID != userID) {
      return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
    }
    ticket.SessionID = TokenSessionID(*sessionToken);
    ticket.SessionExpiresAt = claims->Exp;
  }
  std::lock_guard lock(mu_);
  purgeExpiredLocked(now);
  tickets_.emplace(ticket.Ticket, ticket);
  return ticket;
}

util::Result<WebSocketTicket> WebSocketTicketService::Consume(
    std::string_view ticket) {
  if (ticket.empty()) {
    return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
  }
  std::lock_guard lock(mu_);
  auto found = tickets_.find(std::string(ticket));
  if (found == tickets_.end()) {
    return util::Unexpected(util::Error(ErrWebSocketTicketInvalid));
  }
  WebSocketTicket consumed = std::move(found->second);
  tickets_.erase(found);
  if (now_() > consumed.ExpiresAt) {
    return util::Unexpected(util::Error(ErrWebSocketTicketExpired));
  }
  if (!consumed.SessionID.empty()) {
    if (auto session =
            ValidateSession(consumed.SessionID, consumed.SessionExpiresAt);
        !session) {
      return util::Unexpected(session.error());
    }
  }
  return consumed;
}

void WebSocketTicketService::purgeExpiredLocked(Clock::time_point now) {
  std::erase_if(tickets_, [now](const auto& entry) {
    return entry.second.ExpiresAt < now;
  });
}

}  // namespace service
