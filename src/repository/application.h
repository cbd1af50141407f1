#pragma once

#include "database/executor.h"
#include "util/error.h"

namespace repository {

// Material applications and their items.
class ApplicationRepository {
 public:
  explicit ApplicationRepository(database::Executor& db) : db_(db) {}

  // Fails when the database predates per-organization applications, naming
  // the scripts that bring it up to date.
  util::Status CheckApplicationSchema();

 private:
  database::Executor& db_;
};

}  // namespace repository
