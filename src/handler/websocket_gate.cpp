/*
 * Decides which connections may still receive an event, as flags in the order of the subjects. The
 * first pass leaves out ended sessions and gathers user ids, one VerifyAll call checks them
 * together, and the second pass turns the verdicts into flags.
 */
#include "handler/websocket_gate.h"

#include <algorithm>

#include "service/session_token.h"
#include "util/log.h"

namespace handler {

std::vector<bool> TicketGate::StillAllowed(
    int64_t organization_id,
    std::span<const http::WebSocketSubject* const> subjects) {
  std::vector<const service::WebSocketTicket*> live(subjects.size());
  std::vector<int64_t> users;
  for (size_t i = 0; i < subjects.size(); ++i) {
    // The cast is unchecked: every subject given to this gate must be a TicketSubject.
    const service::WebSocketTicket& ticket =
        static_cast<const TicketSubject*>(subjects[i])->ticket;
    if (!ticket.SessionID.empty() &&
        !service::ValidateSession(ticket.SessionID, ticket.SessionExpiresAt)) {
      continue;
    }
    live[i] = &ticket;
    users.push_back(ticket.UserID);
  }
  // unique drops just adjacent repeats, hence the sort: 7, 3, 7 becomes 3, 7.
  std::ranges::sort(users);
  users.erase(std::ranges::unique(users).begin(), users.end());

  std::vector<bool> allowed(subjects.size(), false);
  if (users.empty()) return allowed;
  auto verdicts = verifier_.VerifyAll(organization_id, users);
  for (size_t i = 0; i < subjects.size(); ++i) {
    if (live[i] == nullptr) continue;
    // If the whole check failed, its error stands in for each verdict and refuses every live
    // connection.
    const util::Status& verdict =
        verdicts ? verdicts->at(live[i]->UserID)
                 : util::Status(util::Unexpected(verdicts.error()));
    if (verdict) {
      allowed[i] = true;
      continue;
    }
    util::Logf("WebSocket 投递前复核失败，关闭连接（用户 {}，公司 {}）：{}",
               live[i]->UserID, live[i]->OrganizationID,
               verdict.error().text());
  }
  return allowed;
}

}  // namespace handler
