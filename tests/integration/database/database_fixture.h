#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "database/pool.h"

namespace database::testing {

// The server location from WMS_TEST_DSN_BASE, e.g. "root@tcp(127.0.0.1:3311)/".
std::optional<std::string> DsnBase();

// The DSN of this process's own database with the given parameters.
std::string TestDsn(std::string_view params);
inline constexpr std::string_view kDefaultParams =
    "parseTime=true&clientFoundRows=true&charset=utf8mb4";

template <typename T>
bool FailsWith(const util::Result<T>& result, const util::ErrorKind& kind) {
  return !result && result.error().Is(kind);
}

// A test against the server, with a pool on this process's database; skipped
// when no server is configured.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  Pool& pool() { return *pool_; }
  // A pool with other parameters or limits, closed with the test.
  Pool OpenPool(std::string_view params, PoolLimits limits = {});

 private:
  std::optional<Pool> pool_;
};

}  // namespace database::testing
