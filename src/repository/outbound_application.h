#pragma once

// Which approved request issued an outbound order. The issue is booked in
// the ledger under the request, so a change or deletion of the order has
// to find the request to keep the ledger whole.

#include <cstdint>

#include "database/tx.h"
#include "util/error.h"

namespace repository {

// The request's id, 0 for an order made by hand.
util::Result<int64_t> IssuingApplicationTx(database::Tx& tx,
                                           int64_t organizationID,
                                           int64_t orderID);
util::Status LinkIssuingApplicationTx(database::Tx& tx, int64_t organizationID,
                                      int64_t orderID, int64_t applicationID);

}  // namespace repository
