#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/pool.h"
#include "model/identity.h"
#include "model/user_request.h"
#include "repository/user.h"
#include "util/error.h"

namespace service {

using repository::kUserSortColumns;

// User administration. Errors the handlers answer with their own text:
// repository::ErrInvalidRoles, repository::ErrLastSuperAdmin and
// repository::ErrInvalidOrganizations.
class UserService {
 public:
  explicit UserService(database::Pool& db) : users_(db) {}

  // Hashes the password, stores the user with its roles and organization
  // assignment in one transaction, and returns the stored user.
  util::Result<model::User> CreateUser(
      const std::string& username, const std::string& password,
      const std::string& description, const std::vector<int64_t>& roleIDs,
      const model::UserOrganizationInput& organization);
  // Replaces description and roles, the password when `newPassword` is not
  // empty, and the organization assignment as the input asks. An unknown id
  // is database::ErrNoRows.
  util::Status UpdateUser(int64_t id, const std::string& description,
                          const std::vector<int64_t>& roleIDs,
                          const std::string& newPassword,
                          const model::UserOrganizationInput& organization);
  util::Result<repository::UserPage> ListUsers(
      const std::string& search, int64_t limit, int64_t offset,
      const repository::ListOrder& order);
  util::Result<model::User> GetUserByID(int64_t id);
  util::Status DeleteUser(int64_t id);

 private:
  repository::UserRepository users_;
};

}  // namespace service
