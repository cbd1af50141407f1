#pragma once

#include <chrono>
#include <cstdint>

namespace database {

struct PoolLimits {
  int max_open = 25;
  int max_idle = 5;
  // Measured from when the connection was opened.
  std::chrono::steady_clock::duration max_lifetime = std::chrono::seconds(300);
  // How long a caller waits for a connection while all are in use before
  // util::Unavailable is thrown: a slow database then sheds requests rather
  // than piling them up.
  std::chrono::steady_clock::duration acquire_timeout = std::chrono::seconds(5);
};

struct PoolStats {
  int open = 0;
  int idle = 0;
  int in_use = 0;
  int64_t wait_count = 0;  // acquisitions that had to wait for a connection
};

}  // namespace database
