/*
 * Hashes passwords where one is given and hands user records to the repository, whose errors go
 * back to the caller as they are.
 */
#include "service/user.h"

#include <utility>

#include "util/crypto.h"

namespace service {

util::Result<model::User> UserService::CreateUser(
    const std::string& username, const std::string& password,
    const std::string& description, const std::vector<int64_t>& roleIDs,
    const model::UserOrganizationInput& organization) {
  // Hashing comes first, so a password BcryptHash refuses, such as one of 73 bytes, leaves nothing
  // stored.
  auto hash = util::BcryptHash(password);
  if (!hash) return util::Unexpected(hash.error());
  model::User user;
  user.Username = username;
  user.Password = std::move(*hash);
  user.Description = description;
  if (auto created = users_.Create(user, roleIDs, &organization); !created) {
    return util::Unexpected(created.error());
  }
  // Relies on Create having set user.ID; the answer is read back from storage, not the local
  // struct.
  return users_.GetByID(user.ID);
}

util::Status UserService::UpdateUser(
    int64_t id, const std::string& description,
    const std::vector<int64_t>& roleIDs, const std::string& newPassword,
    const model::UserOrganizationInput& organization) {
  // Loading the record first lets an unknown id fail here and keeps the stored values of fields
  // not replaced below.
  auto user = users_.GetByID(id);
  if (!user) return util::Unexpected(user.error());
  user->Description = description;
  // Must return before the hashing: BcryptHash accepts an empty string, which would then become
  // the password.
  if (newPassword.empty()) return users_.Update(*user, roleIDs, &organization);
  auto hash = util::BcryptHash(newPassword);
  if (!hash) return util::Unexpected(hash.error());
  user->Password = std::move(*hash);
  return users_.UpdateWithPassword(*user, roleIDs, &organization);
}

util::Result<repository::UserPage> UserService::ListUsers(
    const std::string& search, int64_t limit, int64_t offset,
    const repository::ListOrder& order) {
  return users_.List(search, limit, offset, order);
}

util::Result<model::User> UserService::GetUserByID(int64_t id) {
  return users_.GetByID(id);
}

util::Status UserService::DeleteUser(int64_t id) { return users_.Delete(id); }

}  // namespace service
