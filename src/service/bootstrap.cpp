/*
 * Seeds two starting accounts in a database that has no user named admin. Both passwords and both
 * role codes are checked before the first write, so a missing setting or role leaves nothing half
 * made. The accounts are then created in turn through CreateAccount, which hashes the password
 * before it builds the record.
 */
#include "service/bootstrap.h"

#include "database/errors.h"
#include "model/identity.h"
#include "repository/role.h"
#include "repository/user.h"
#include "util/crypto.h"

namespace service {
namespace {

struct BootstrapAccount {
  const char* username;
  const char* description;
  const char* role;
  const char* setting;
  // A reference into the caller's passwords, which must outlive this struct.
  const std::string& password;
};

util::Status CreateAccount(repository::UserRepository& users,
                           const BootstrapAccount& account, int64_t role_id) {
  auto hash = util::BcryptHash(account.password);
  if (!hash) return util::Unexpected(hash.error());
  model::User user;
  user.Username = account.username;
  user.Password = std::move(*hash);
  user.Description = account.description;
  return users.Create(user, {role_id});
}

}  // namespace

util::Status CreateDefaultUsers(database::Pool& db,
                                const BootstrapPasswords& passwords) {
  repository::UserRepository users(db);
  auto admin_exists = users.UserExists("admin");
  if (!admin_exists) return util::Unexpected(admin_exists.error());
  // The admin name alone decides. Once it exists the passwords are not looked at, so later starts
  // succeed with both settings empty.
  if (*admin_exists) return {};

  const BootstrapAccount accounts[] = {
      {"admin", "系统管理员", model::kSuperAdminRole, "DEFAULT_ADMIN_PASSWORD",
       passwords.admin},
      {"user", "普通用户", model::kWarehouseAdminRole, "DEFAULT_USER_PASSWORD",
       passwords.user},
  };
  for (const BootstrapAccount& account : accounts) {
    if (account.password.empty()) {
      return util::Unexpected(
          util::Error(std::string(account.setting) +
                      " is empty; it is required to create the account " +
                      account.username));
    }
  }
  // role_ids[i] belongs to accounts[i]; the creation loop below relies on the shared index.
  int64_t role_ids[std::size(accounts)];
  for (size_t i = 0; i < std::size(accounts); ++i) {
    auto role_id = repository::roleIDByCode(db, accounts[i].role);
    if (!role_id) return util::Unexpected(role_id.error());
    role_ids[i] = *role_id;
  }
  for (size_t i = 0; i < std::size(accounts); ++i) {
    // Instances starting together on a new database race to create the
    // accounts; the one that loses finds them made.
    if (auto created = CreateAccount(users, accounts[i], role_ids[i]);
        !created && !database::IsDuplicateEntry(created.error())) {
      return created;
    }
  }
  return {};
}

}  // namespace service
