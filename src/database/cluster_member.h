#pragma once

#include "database/executor.h"
#include "util/error.h"

namespace database {

// Whether the server behind `db` takes work as a member of a Galera
// cluster: a node that is joining, resyncing or cut off from the primary
// component still answers pings but refuses statements on tables. A server
// outside a cluster (wsrep off, or MySQL) always passes.
util::Status ClusterMemberReady(Executor& db);

}  // namespace database
