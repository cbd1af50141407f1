#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "model/identity.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrInvalidRoles{
    "one or more roles do not exist or are disabled"};

// Creates the users table when it is missing; the only table the server
// creates itself.
util::Status InitUserTable(database::Executor& db);

// Users with their roles and organization assignments.
class UserRepository {
 public:
  explicit UserRepository(database::Pool& db) : db_(db) {}

  util::Result<model::User> GetByUsername(const std::string& username);
  util::Result<model::User> GetByID(int64_t id);
  util::Result<bool> UserExists(const std::string& username);
  // Inserts the user and its roles in one transaction; sets user.ID.
  util::Status Create(model::User& user, const std::vector<int64_t>& roleIDs);

  // Fills Roles (and then the organizations) of every user with one query
  // per kind, whatever the number of users.
  util::Status loadRolesForUsers(std::vector<model::User>& users);
  util::Status loadOrganizationsForUsers(std::vector<model::User>& users);

 private:
  util::Result<model::User> getOne(std::string_view sql, database::Param key);

  database::Pool& db_;
};

// Drops non-positive and repeated ids, keeping first occurrences in order.
std::vector<int64_t> uniqueRoleIDs(const std::vector<int64_t>& ids);

// A role passes when it is enabled or already held by `userID`.
util::Status validateRolesTx(database::Executor& tx, int64_t userID,
                             const std::vector<int64_t>& roleIDs);
util::Status insertUserRolesTx(database::Executor& tx, int64_t userID,
                               const std::vector<int64_t>& roleIDs);
util::Status assignRolesTx(database::Executor& tx, int64_t userID,
                           const std::vector<int64_t>& roleIDs);

}  // namespace repository
