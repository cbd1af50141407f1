/*
 * Keeps the process's single pool in a function-local static that Init fills, DB hands out by
 * reference and Close empties.
 */
#include "database/database.h"

#include <optional>
#include <stdexcept>

#include "database/dsn.h"
#include "util/unavailable.h"

namespace database {
namespace {

std::optional<Pool>& ProcessPool() {
  static std::optional<Pool> pool;
  return pool;
}

}  // namespace

util::Status Init(std::string_view dsn, PoolLimits limits) {
  (void)Close();
  util::Result<Pool> pool = Pool::Open(normalizeDSN(dsn), limits);
  if (!pool) {
    return util::Unexpected(
        util::Error::Wrap("failed to open database", pool.error()));
  }
  util::Status ping;
  // Acquiring a connection throws when the server is unreachable; catching it here lets both kinds
  // of failure return the same wrapped status. The pool is stored only after a good ping, so a
  // failed Init leaves none.
  try {
    ping = pool->Ping();
  } catch (const util::Unavailable& unreachable) {
    ping = util::Unexpected(util::Error(unreachable.what()));
  }
  if (!ping) {
    return util::Unexpected(
        util::Error::Wrap("failed to ping database", ping.error()));
  }
  ProcessPool() = std::move(*pool);
  return {};
}

Pool& DB() {
  std::optional<Pool>& pool = ProcessPool();
  if (!pool) throw std::logic_error("database::DB() used before Init");
  return *pool;
}

util::Status Close() {
  ProcessPool().reset();
  return {};
}

}  // namespace database
