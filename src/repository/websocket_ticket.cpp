/*
 * Stores, spends and purges ticket rows, all on the executor the caller passes in, so the caller
 * decides which connection or transaction they belong to. Spending is a read followed by a delete,
 * and the delete's row count decides whether the caller gets the ticket.
 */
#include "repository/websocket_ticket.h"

#include "database/errors.h"

namespace repository {

util::Status SaveWebSocketTicket(database::Executor& db,
                                 const StoredTicket& ticket) {
  auto result = db.Exec(
      "INSERT INTO websocket_tickets (ticket_hash, user_id, organization_id, "
      "session_id, session_expires_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)",
      ticket.TicketHash, ticket.UserID, ticket.OrganizationID, ticket.SessionID,
      ticket.SessionExpiresAt, ticket.ExpiresAt);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Result<std::optional<StoredTicket>> TakeWebSocketTicket(
    database::Executor& db, const std::string& ticketHash) {
  // The expiry is only read here, not compared with the clock; it goes back to the caller in
  // `ExpiresAt`.
  auto row = db.QueryRow(
      "SELECT user_id, organization_id, session_id, session_expires_at, "
      "expires_at FROM websocket_tickets WHERE ticket_hash = ?",
      ticketHash);
  if (!row) {
    // An unknown hash is an ordinary outcome, kept apart from a database failure.
    if (util::Is(row.error(), database::ErrNoRows)) return std::nullopt;
    return util::Unexpected(row.error());
  }
  StoredTicket ticket;
  ticket.TicketHash = ticketHash;
  if (auto scanned =
          row->Scan(ticket.UserID, ticket.OrganizationID, ticket.SessionID,
                    ticket.SessionExpiresAt, ticket.ExpiresAt);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  // Whoever deletes the row owns the ticket: of two instances reading it at
  // once, only one deletes it (on a cluster the other fails to commit).
  auto deleted = db.Exec("DELETE FROM websocket_tickets WHERE ticket_hash = ?",
                         ticketHash);
  if (!deleted) return util::Unexpected(deleted.error());
  // Zero rows means another caller deleted it after our read, so the values read above are
  // dropped.
  if (deleted->affected_rows != 1) return std::nullopt;
  return ticket;
}

util::Status PurgeWebSocketTickets(database::Executor& db, util::Time before) {
  // The comparison is strict: a ticket expiring exactly at `before` stays.
  auto result =
      db.Exec("DELETE FROM websocket_tickets WHERE expires_at < ?", before);
  if (!result) return util::Unexpected(result.error());
  return {};
}

}  // namespace repository
