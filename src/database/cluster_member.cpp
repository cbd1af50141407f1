/*
 * Judges cluster readiness from two status variables read in a single query.
 */
#include "database/cluster_member.h"

#include <fmt/format.h>

#include <string>

namespace database {

util::Status ClusterMemberReady(Executor& db) {
  // Without wsrep the node reports "Disconnected" and wsrep_ready OFF; MySQL
  // reports neither.
  auto rows = db.Query(
      "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', "
      "'wsrep_cluster_status')");
  if (!rows) return util::Unexpected(rows.error());
  // These defaults stand when no rows come back, so a server without wsrep passes.
  std::string ready = "ON";
  std::string cluster = "Disconnected";
  for (const Row& row : *rows) {
    std::string name, value;
    if (auto scanned = row.Scan(name, value); !scanned) return scanned;
    (name == "wsrep_ready" ? ready : cluster) = value;
  }
  // OFF with "Disconnected" passes as wsrep switched off; OFF with "non-Primary" fails.
  if (ready == "ON" || cluster == "Disconnected") return {};
  return util::Unexpected(util::Error(
      fmt::format("cluster node not ready (wsrep_ready {}, cluster status {})",
                  ready, cluster)));
}

}  // namespace database
