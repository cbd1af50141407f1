/*
 * Adjusts signal handling and the open-descriptor limit for the whole process; a limit that stays
 * too low is logged, not returned, so the caller goes on.
 */
#include "cmd/server/process_limits.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "util/log.h"

namespace server {

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void EnsureDescriptors(size_t needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
    return;
  }
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY
                       ? rlim_t(needed)
                       : std::min(limit.rlim_max, rlim_t(needed));
  // A failed call leaves the old limit in force, so it is read back for the comparison and the
  // log.
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < needed) {
    util::Logf(
        "descriptor limit {} is below the {} the connection bound needs; "
        "lower HTTP_MAX_CONNECTIONS or raise the limit",
        limit.rlim_cur, needed);
  }
}

}  // namespace server
