/*
 * Reads and sets the application_id of one outbound order inside the caller's transaction,
 * matching on both organization and order id. Neither function commits, so a new link stands or
 * falls with the caller's other writes.
 */
#include "repository/outbound_application.h"

namespace repository {

util::Result<int64_t> IssuingApplicationTx(database::Tx& tx,
                                           int64_t organizationID,
                                           int64_t orderID) {
  // COALESCE turns a NULL link into 0; an order that does not exist gives QueryRow's error
  // instead.
  auto row = tx.QueryRow(
      "SELECT COALESCE(application_id, 0) FROM outbound_orders WHERE "
      "organization_id = ? AND id = ?",
      organizationID, orderID);
  if (!row) return util::Unexpected(row.error());
  int64_t application = 0;
  if (auto scanned = row->Scan(application); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return application;
}

util::Status LinkIssuingApplicationTx(database::Tx& tx, int64_t organizationID,
                                      int64_t orderID, int64_t applicationID) {
  auto linked = tx.Exec(
      "UPDATE outbound_orders SET application_id = ? WHERE organization_id = "
      "? AND id = ?",
      applicationID, organizationID, orderID);
  if (!linked) return util::Unexpected(linked.error());
  return {};
}

}  // namespace repository
