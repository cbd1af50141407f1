#include "repository/user.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "database/placeholders.h"

namespace repository {
namespace {

constexpr std::string_view kSelectUserByName =
    "SELECT id, username, password, description, created_at FROM users "
    "WHERE username = ?";
constexpr std::string_view kSelectUserByID =
    "SELECT id, username, password, description, created_at FROM users "
    "WHERE id = ?";

std::vector<database::Param> UserIDParams(
    const std::vector<model::User>& users) {
  std::vector<database::Param> params;
  params.reserve(users.size());
  for (const model::User& user : users) params.emplace_back(user.ID);
  return params;
}

// Position of each user by id, so rows of a joined query find their user.
std::unordered_map<int64_t, size_t> IndexByID(
    const std::vector<model::User>& users) {
  std::unordered_map<int64_t, size_t> index;
  for (size_t i = 0; i < users.size(); ++i) index.emplace(users[i].ID, i);
  return index;
}

}  // namespace

util::Status InitUserTable(database::Executor& db) {
  auto result = db.Exec(
      "CREATE TABLE IF NOT EXISTS users ("
      "id BIGINT AUTO_INCREMENT PRIMARY KEY, "
      "username VARCHAR(50) NOT NULL UNIQUE, "
      "password VARCHAR(255) NOT NULL, "
      "description VARCHAR(500) DEFAULT '', "
      "created_at DATETIME DEFAULT CURRENT_TIMESTAMP)");
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Result<model::User> UserRepository::getOne(std::string_view sql,
                                                 database::Param key) {
  const database::Param params[] = {std::move(key)};
  auto row = db_.QueryRow(sql, params);
  if (!row) return util::Unexpected(row.error());
  std::vector<model::User> users(1);
  model::User& user = users[0];
  if (auto scanned = row->Scan(user.ID, user.Username, user.Password,
                               user.Description, user.CreatedAt);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  if (auto loaded = loadRolesForUsers(users); !loaded) {
    return util::Unexpected(loaded.error());
  }
  return std::move(users[0]);
}

util::Result<model::User> UserRepository::GetByUsername(
    const std::string& username) {
  return getOne(kSelectUserByName, username);
}

util::Result<model::User> UserRepository::GetByID(int64_t id) {
  return getOne(kSelectUserByID, id);
}

util::Result<bool> UserRepository::UserExists(const std::string& username) {
  auto row =
      db_.QueryRow("SELECT COUNT(*) FROM users WHERE username = ?", username);
  if (!row) return util::Unexpected(row.error());
  int64_t count = 0;
  if (auto scanned = row->Scan(count); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return count > 0;
}

util::Status UserRepository::Create(model::User& user,
                                    const std::vector<int64_t>& roleIDs) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  auto inserted = tx->Exec(
      "INSERT INTO users (username, password, description) VALUES (?, ?, ?)",
      user.Username, user.Password, user.Description);
  if (!inserted) return util::Unexpected(inserted.error());
  user.ID = inserted->last_insert_id;
  if (auto assigned = assignRolesTx(*tx, user.ID, roleIDs); !assigned) {
    return assigned;
  }
  return tx->Commit();
}

util::Status UserRepository::loadRolesForUsers(
    std::vector<model::User>& users) {
  for (model::User& user : users) user.Roles.clear();
  if (users.empty()) return {};
  std::string sql =
      "SELECT ur.user_id, r.id, r.code, r.name, r.enabled, r.created_at, "
      "r.updated_at FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
      "WHERE ur.user_id IN (" +
      database::Placeholders(users.size()) + ") ORDER BY ur.user_id, r.id";
  auto rows = db_.Query(sql, UserIDParams(users));
  if (!rows) return util::Unexpected(rows.error());
  auto index = IndexByID(users);
  for (const database::Row& row : *rows) {
    int64_t user_id = 0;
    model::Role role;
    if (auto scanned = row.Scan(user_id, role.ID, role.Code, role.Name,
                                role.Enabled, role.CreatedAt, role.UpdatedAt);
        !scanned) {
      return scanned;
    }
    if (auto it = index.find(user_id); it != index.end()) {
      users[it->second].Roles.push_back(std::move(role));
    }
  }
  return loadOrganizationsForUsers(users);
}

util::Status UserRepository::loadOrganizationsForUsers(
    std::vector<model::User>& users) {
  for (model::User& user : users) {
    user.OrganizationIDs.clear();
    user.DefaultOrganizationID.reset();
  }
  if (users.empty()) return {};
  std::string sql =
      "SELECT user_id, organization_id, is_default FROM user_organizations "
      "WHERE user_id IN (" +
      database::Placeholders(users.size()) +
      ") ORDER BY user_id, organization_id";
  auto rows = db_.Query(sql, UserIDParams(users));
  if (!rows) return util::Unexpected(rows.error());
  auto index = IndexByID(users);
  for (const database::Row& row : *rows) {
    int64_t user_id = 0;
    int64_t organization_id = 0;
    bool is_default = false;
    if (auto scanned = row.Scan(user_id, organization_id, is_default);
        !scanned) {
      return scanned;
    }
    auto it = index.find(user_id);
    if (it == index.end()) continue;
    model::User& user = users[it->second];
    user.OrganizationIDs.push_back(organization_id);
    if (is_default) user.DefaultOrganizationID = organization_id;
  }
  return {};
}

std::vector<int64_t> uniqueRoleIDs(const std::vector<int64_t>& ids) {
  std::vector<int64_t> unique;
  std::unordered_set<int64_t> seen;
  for (int64_t id : ids) {
    if (id > 0 && seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

util::Status validateRolesTx(database::Executor& tx, int64_t userID,
                             const std::vector<int64_t>& roleIDs) {
  if (roleIDs.empty()) return util::Unexpected(util::Error(ErrInvalidRoles));
  std::string sql =
      "SELECT COUNT(*) FROM roles r WHERE r.id IN (" +
      database::Placeholders(roleIDs.size()) +
      ") AND (r.enabled = TRUE OR EXISTS (SELECT 1 FROM user_roles ur WHERE "
      "ur.role_id = r.id AND ur.user_id = ?))";
  std::vector<database::Param> params(roleIDs.begin(), roleIDs.end());
  params.emplace_back(userID);
  auto row = tx.QueryRow(sql, params);
  if (!row) return util::Unexpected(row.error());
  int64_t count = 0;
  if (auto scanned = row->Scan(count); !scanned) return scanned;
  if (count != int64_t(roleIDs.size())) {
    return util::Unexpected(util::Error(ErrInvalidRoles));
  }
  return {};
}

util::Status insertUserRolesTx(database::Executor& tx, int64_t userID,
                               const std::vector<int64_t>& roleIDs) {
  std::vector<database::Param> params;
  params.reserve(roleIDs.size() * 2);
  for (int64_t role_id : roleIDs) {
    params.emplace_back(userID);
    params.emplace_back(role_id);
  }
  auto result = tx.Exec("INSERT INTO user_roles (user_id, role_id) VALUES " +
                            database::RowPlaceholders(2, roleIDs.size()),
                        params);
  if (!result) return util::Unexpected(result.error());
  return {};
}

util::Status assignRolesTx(database::Executor& tx, int64_t userID,
                           const std::vector<int64_t>& roleIDs) {
  std::vector<int64_t> unique = uniqueRoleIDs(roleIDs);
  if (auto valid = validateRolesTx(tx, userID, unique); !valid) return valid;
  return insertUserRolesTx(tx, userID, unique);
}

}  // namespace repository
