#pragma once

#include <string>

#include "database/pool.h"
#include "util/error.h"

namespace service {

struct BootstrapPasswords {
  std::string admin;  // DEFAULT_ADMIN_PASSWORD
  std::string user;   // DEFAULT_USER_PASSWORD
};

// Creates the accounts admin (super_admin) and user (warehouse_admin) when
// no admin exists yet. An empty password is refused, never stored.
util::Status CreateDefaultUsers(database::Pool& db,
                                const BootstrapPasswords& passwords);

}  // namespace service
