#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "model/identity.h"
#include "model/user_request.h"
#include "repository/list_order.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrInvalidRoles{
    "one or more roles do not exist or are disabled"};
inline constexpr util::ErrorKind ErrLastSuperAdmin{
    "the last super administrator cannot be removed"};

// Creates the users table when it is missing; the only table the server
// creates itself.
util::Status InitUserTable(database::Executor& db);

// What the user list sorts by; the id breaks ties.
inline constexpr SortColumn kUserSortColumns[] = {{"username", "username"}};

// One page of users and the number of users matching the search.
struct UserPage {
  std::vector<model::User> users;
  int64_t total = 0;
};

// Users with their roles and organization assignments. Every write runs in
// one transaction that leaves nothing behind on failure.
class UserRepository {
 public:
  explicit UserRepository(database::Pool& db) : db_(db) {}

  util::Result<model::User> GetByUsername(const std::string& username);
  util::Result<model::User> GetByID(int64_t id);
  util::Result<bool> UserExists(const std::string& username);
  // Inserts the user and its roles in one transaction; sets user.ID. With
  // an organization input, the assignment of a new user is checked and
  // stored in the same transaction; without one (the start-up accounts) the
  // user gets no organizations and no audit row.
  util::Status Create(
      model::User& user, const std::vector<int64_t>& roleIDs,
      const model::UserOrganizationInput* organization = nullptr);

  // Users whose name contains `search` (LIKE wildcards act as typed), in id
  // order unless `order` names a column, with roles and organizations
  // loaded for the whole page at once.
  util::Result<UserPage> List(const std::string& search, int64_t limit,
                              int64_t offset, const ListOrder& order);
  // Replace the description, the roles and, with an organization input,
  // the assignment; UpdateWithPassword also stores user.Password.
  util::Status Update(
      const model::User& user, const std::vector<int64_t>& roleIDs,
      const model::UserOrganizationInput* organization = nullptr);
  util::Status UpdateWithPassword(
      const model::User& user, const std::vector<int64_t>& roleIDs,
      const model::UserOrganizationInput* organization = nullptr);
  // Removes the user (its roles and memberships go by cascade). A missing
  // id deletes nothing and succeeds.
  util::Status Delete(int64_t id);

  // Fills Roles (and then the organizations) of every user with one query
  // per kind, whatever the number of users.
  util::Status loadRolesForUsers(std::vector<model::User>& users);
  util::Status loadOrganizationsForUsers(std::vector<model::User>& users);

 private:
  // `sql` selects the user columns of at most one row by `key`.
  util::Result<model::User> getOne(const std::string& sql, database::Param key);
  util::Status update(const model::User& user,
                      const std::vector<int64_t>& roleIDs, bool updatePassword,
                      const model::UserOrganizationInput* organization);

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

// Locks the super_admin role row for the rest of the transaction and
// returns its id. Every user update and deletion takes it first, so they
// run one after the other and count the holders only after the previous
// one committed.
util::Result<int64_t> lockSuperAdminRoleTx(database::Executor& tx);
// ErrLastSuperAdmin when the user holds super_admin, would lose it with
// these replacement roles (none for a delete), and is its only holder.
// Takes the role lock first.
util::Status protectLastSuperAdminTx(
    database::Executor& tx, int64_t userID,
    const std::vector<int64_t>& replacementRoleIDs);
// The same check for a caller that already holds the lock of the role
// `superAdminRoleID`.
util::Status keepSuperAdminHolderTx(
    database::Executor& tx, int64_t superAdminRoleID, int64_t userID,
    const std::vector<int64_t>& replacementRoleIDs);

}  // namespace repository
