/*
 * Opens WebSockets in two steps. A signed-in client first gets a ticket bound to its user,
 * organization and bearer token; the upgrade request then presents that ticket, and its session
 * and organization access are checked again before the socket is accepted.
 */
#include "model/websocket.h"

#include <chrono>
#include <memory>
#include <utility>

#include "handler/handler.h"
#include "handler/route_docs.h"
#include "handler/websocket_gate.h"
#include "middleware/auth.h"
#include "middleware/context_values.h"
#include "response/response.h"
#include "service/session_token.h"

namespace handler {

RouteDoc docs::CreateWebSocketTicket() {
  return {.operation = "CreateWebSocketTicket",
          .summary = "A one-time ticket for GET /ws?ticket=...",
          .description =
              "The WebSocket then receives the organization's "
              "stock_update events. The ticket is good for one "
              "connection, shortly.",
          .answer = Data<model::WebSocketTicketResponse>()};
}

void Handler::CreateWebSocketTicket(http::Context& c) {
  auto ticket = ticket_service_.Issue(middleware::GetCurrentUserID(c),
                                      middleware::GetCurrentOrganizationID(c),
                                      middleware::BearerToken(c));
  if (!ticket) {
    response::InternalError(c, "生成 WebSocket 票据失败");
    return;
  }
  // Rounds down to whole seconds since the epoch, so the client is not told a later expiry than
  // the real one: 1000.9 becomes 1000.
  auto expires_at = std::chrono::floor<std::chrono::seconds>(
      ticket->ExpiresAt.time_since_epoch());
  response::Success(
      c, model::WebSocketTicketResponse{.Ticket = ticket->Ticket,
                                        .ExpiresAt = expires_at.count()});
}

void Handler::HandleWebSocket(http::Context& c) {
  auto ticket = ticket_service_.Consume(c.Query("ticket").value_or(""));
  if (!ticket) {
    response::Unauthorized(c, "WebSocket 票据无效或已过期");
    return;
  }
  if (!service::ValidateSession(ticket->SessionID, ticket->SessionExpiresAt)) {
    response::Unauthorized(c, "WebSocket 会话已失效");
    return;
  }
  // A bad ticket or ended session is answered with 401, a user who may not act in the organization
  // with 403.
  if (!access_verifier_.Verify(ticket->UserID, ticket->OrganizationID)) {
    response::Forbidden(c, "当前公司不可访问");
    return;
  }
  // Braced initializers run in order, so the organization id is read before the ticket is moved
  // into the subject. The gate goes in by address and must outlive the connections using it.
  c.AcceptWebSocket(
      hub_, {.organization_id = ticket->OrganizationID,
             .subject = std::make_shared<TicketSubject>(std::move(*ticket)),
             .gate = &websocket_gate_});
}

}  // namespace handler
