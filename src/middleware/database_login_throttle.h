#pragma once

#include <string>

#include "database/executor.h"
#include "middleware/rate_limiter.h"

namespace middleware {

// Failed logins counted in the database, so that every instance on it sees
// the failures made through any of them. One statement per check, failure
// or success. A database that cannot answer locks nobody out: the login
// itself then fails on its own.
class DatabaseLoginThrottle final : public LoginThrottle {
 public:
  // `db` must outlive this.
  explicit DatabaseLoginThrottle(database::Executor& db) : db_(db) {}

  bool IsLimited(const std::string& address) const override;
  void Record(const std::string& address) override;
  void Reset(const std::string& address) override;
  void Cleanup() override;

 private:
  database::Executor& db_;
};

}  // namespace middleware
