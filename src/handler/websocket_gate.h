#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "http/websocket_client.h"
#include "service/organization_access_verifier.h"
#include "service/websocket_ticket.h"

namespace handler {

// A connection is known by the ticket it opened with.
struct TicketSubject final : http::WebSocketSubject {
  explicit TicketSubject(service::WebSocketTicket opened_with)
      : ticket(std::move(opened_with)) {}
  service::WebSocketTicket ticket;
};

// Before each event: the session that asked for the ticket is still live
// (a logout ends the connection quietly), and the user may still act in the
// organization (checked for every connection at once; a refusal is logged).
class TicketGate final : public http::WebSocketGate {
 public:
  explicit TicketGate(service::organizationAccessVerifier& verifier)
      : verifier_(verifier) {}

  std::vector<bool> StillAllowed(
      int64_t organization_id,
      std::span<const http::WebSocketSubject* const> subjects) override;

 private:
  service::organizationAccessVerifier& verifier_;
};

}  // namespace handler
