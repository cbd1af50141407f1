/*
 * Stores users and the rows that link them to roles, and loads both back as complete user objects.
 * Lookups and lists scan the plain user columns first, then pass the users to a bulk loader that
 * fills roles and goes on to organizations. Create, update and delete each open a transaction and
 * hand it to the free helpers, which check and write through it, and nothing lasts unless the
 * final Commit is reached. Update and delete also lock the super_admin role row before counting
 * its holders, so the order of their steps matters.
 */
#include "repository/user.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "database/placeholders.h"
#include "repository/user_organization.h"

namespace repository {
namespace {

// The column order is shared with ScanUser, which reads by position; change both together. Callers
// append their own WHERE, ORDER BY or LIMIT text.
constexpr std::string_view kSelectUsers =
    "SELECT id, username, password, description, created_at FROM users";

// Runs a query whose first column is one integer, such as a COUNT or an id. The arguments are
// forwarded unchanged, so a caller may pass single values or one vector of parameters. Failures of
// the query and of the scan both come back as the error.
template <typename... Args>
util::Result<int64_t> QueryInt64(database::Executor& db, std::string_view sql,
                                 Args&&... args) {
  auto row = db.QueryRow(sql, std::forward<Args>(args)...);
  if (!row) return util::Unexpected(row.error());
  int64_t value = 0;
  if (auto scanned = row->Scan(value); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return value;
}

util::Status ScanUser(const database::Row& row, model::User& user) {
  return row.Scan(user.ID, user.Username, user.Password, user.Description,
                  user.CreatedAt);
}

std::vector<database::Param> UserIDParams(
    const std::vector<model::User>& users) {
  std::vector<database::Param> params;
  params.reserve(users.size());
  // Same order and number as the users, to match one placeholder per user in an IN list.
  for (const model::User& user : users) params.emplace_back(user.ID);
  return params;
}

// Position of each user by id, so rows of a joined query find their user.
std::unordered_map<int64_t, size_t> IndexByID(
    const std::vector<model::User>& users) {
  std::unordered_map<int64_t, size_t> index;
  // emplace keeps the first position when an id occurs twice, so the rows of a repeated user all
  // go to its first entry.
  for (size_t i = 0; i < users.size(); ++i) index.emplace(users[i].ID, i);
  return index;
}

}  // namespace

util::Status InitUserTable(database::Executor& db) {
  // Running this at each start is harmless, but IF NOT EXISTS also means that an existing table is
  // not altered when the columns here change. The UNIQUE key makes a second insert of a username
  // fail and lets GetByUsername expect at most one row.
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

// Shared by both single-user lookups, which differ only in the WHERE column and the key.
util::Result<model::User> UserRepository::getOne(const std::string& sql,
                                                 database::Param key) {
  const database::Param params[] = {std::move(key)};
  auto row = db_.QueryRow(sql, params);
  if (!row) return util::Unexpected(row.error());
  // A vector of one, because the role loader works on vectors; the user must be scanned first,
  // since the loader queries by its ID.
  std::vector<model::User> users(1);
  if (auto scanned = ScanUser(*row, users[0]); !scanned) {
    return util::Unexpected(scanned.error());
  }
  if (auto loaded = loadRolesForUsers(users); !loaded) {
    return util::Unexpected(loaded.error());
  }
  // An element of a vector is not moved implicitly on return, so without std::move the user would
  // be copied.
  return std::move(users[0]);
}

util::Result<model::User> UserRepository::GetByUsername(
    const std::string& username) {
  // Built on the first call and reused afterwards; only the bound username differs between calls.
  static const std::string sql =
      std::string(kSelectUsers) + " WHERE username = ?";
  return getOne(sql, username);
}

util::Result<model::User> UserRepository::GetByID(int64_t id) {
  static const std::string sql = std::string(kSelectUsers) + " WHERE id = ?";
  return getOne(sql, id);
}

util::Result<bool> UserRepository::UserExists(const std::string& username) {
  auto count = QueryInt64(db_, "SELECT COUNT(*) FROM users WHERE username = ?",
                          username);
  if (!count) return util::Unexpected(count.error());
  return *count > 0;
}

util::Status UserRepository::Create(
    model::User& user, const std::vector<int64_t>& roleIDs,
    const model::UserOrganizationInput* organization) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // The user row goes first because the role and organization rows need its generated id. A
  // username already in use fails here on the unique key.
  auto inserted = tx->Exec(
      "INSERT INTO users (username, password, description) VALUES (?, ?, ?)",
      user.Username, user.Password, user.Description);
  if (!inserted) return util::Unexpected(inserted.error());
  // Set before the commit, so the id is meaningful to the caller only when Create succeeds.
  user.ID = inserted->last_insert_id;
  // A new user holds no roles yet, so the exception for roles already held cannot apply and only
  // enabled roles pass.
  if (auto assigned = assignRolesTx(*tx, user.ID, roleIDs); !assigned) {
    return assigned;
  }
  // After the roles, because the organization rules depend on whether the user now holds an
  // enabled super_admin role.
  if (organization) {
    if (auto replaced = replaceUserOrganizationsTx(*tx, user.ID, *organization,
                                                   /*creating=*/true);
        !replaced) {
      return replaced;
    }
  }
  return tx->Commit();
}

util::Result<UserPage> UserRepository::List(const std::string& search,
                                            int64_t limit, int64_t offset,
                                            const ListOrder& order) {
  std::string condition;
  std::vector<database::Param> params;
  if (!search.empty()) {
    condition = " WHERE username LIKE ?";
    params.emplace_back("%" + search + "%");
  }
  // Counts with the search parameter alone; limit and offset are added only afterwards, as the
  // count has no placeholders for them.
  auto total =
      QueryInt64(db_, "SELECT COUNT(*) FROM users" + condition, params);
  if (!total) return util::Unexpected(total.error());
  UserPage page;
  page.total = *total;
  // Order must follow the placeholders. Searching "ann" with limit 20 and offset 40 binds "%ann%",
  // 20, 40 and returns matches 41 to 60, while total still counts all matches.
  params.emplace_back(limit);
  params.emplace_back(offset);
  // A column name or sort direction cannot be a bound parameter, so the ordering goes into the SQL
  // text, while the search and page values stay bound.
  auto rows =
      db_.Query(fmt::format("{}{} {} LIMIT ? OFFSET ?", kSelectUsers, condition,
                            OrderByClause(order, "id", "ORDER BY id")),
                params);
  if (!rows) return util::Unexpected(rows.error());
  page.users.resize(rows->size());
  for (size_t i = 0; i < rows->size(); ++i) {
    if (auto scanned = ScanUser((*rows)[i], page.users[i]); !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  // Needs the scanned IDs, so it runs once the whole page is filled; an empty page returns from it
  // without a query.
  if (auto loaded = loadRolesForUsers(page.users); !loaded) {
    return util::Unexpected(loaded.error());
  }
  return page;
}

util::Status UserRepository::Update(
    const model::User& user, const std::vector<int64_t>& roleIDs,
    const model::UserOrganizationInput* organization) {
  return update(user, roleIDs, /*updatePassword=*/false, organization);
}

util::Status UserRepository::UpdateWithPassword(
    const model::User& user, const std::vector<int64_t>& roleIDs,
    const model::UserOrganizationInput* organization) {
  return update(user, roleIDs, /*updatePassword=*/true, organization);
}

// Shared body of both public updates. The checks come before the first write because they read the
// user's current roles, which the DELETE below removes. The username is not written, so a changed
// user.Username has no effect.
util::Status UserRepository::update(
    const model::User& user, const std::vector<int64_t>& roleIDs,
    bool updatePassword, const model::UserOrganizationInput* organization) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  std::vector<int64_t> ids = uniqueRoleIDs(roleIDs);
  // Before any plain read: the transaction's snapshot must not predate a
  // concurrent change of super administrators that this lock waits for.
  auto super_admin_role = lockSuperAdminRoleTx(*tx);
  if (!super_admin_role) return util::Unexpected(super_admin_role.error());
  // Must see the old user_roles rows: a disabled role may stay only if the user already holds it.
  if (auto valid = validateRolesTx(*tx, user.ID, ids); !valid) return valid;
  if (auto kept = keepSuperAdminHolderTx(*tx, *super_admin_role, user.ID, ids);
      !kept) {
    return kept;
  }
  // Locks the user row until the transaction ends. The statements below do not look at how many
  // rows they affected.
  auto row =
      tx->QueryRow("SELECT id FROM users WHERE id = ? FOR UPDATE", user.ID);
  if (!row) return util::Unexpected(row.error());
  auto written = updatePassword
                     ? tx->Exec(
                           "UPDATE users SET password = ?, description = ? "
                           "WHERE id = ?",
                           user.Password, user.Description, user.ID)
                     : tx->Exec("UPDATE users SET description = ? WHERE id = ?",
                                user.Description, user.ID);
  if (!written) return util::Unexpected(written.error());
  // Roles are replaced as a whole: all old links go, then the full new list is inserted. A failure
  // in between returns before Commit.
  auto cleared = tx->Exec("DELETE FROM user_roles WHERE user_id = ?", user.ID);
  if (!cleared) return util::Unexpected(cleared.error());
  // Inserts directly rather than through assignRolesTx, whose validation would now run after the
  // DELETE and refuse a disabled role the user held until then.
  if (auto inserted = insertUserRolesTx(*tx, user.ID, ids); !inserted) {
    return inserted;
  }
  // A null pointer leaves the stored organizations untouched. The roles are already in place, as
  // the organization rules require.
  if (organization) {
    if (auto replaced = replaceUserOrganizationsTx(*tx, user.ID, *organization,
                                                   /*creating=*/false);
        !replaced) {
      return replaced;
    }
  }
  return tx->Commit();
}

util::Status UserRepository::Delete(int64_t id) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // The empty list means that the user keeps no role, so a super administrator always reaches the
  // holder count. This runs before the DELETE, while the user's role links still exist.
  if (auto kept = protectLastSuperAdminTx(*tx, id, {}); !kept) return kept;
  auto deleted = tx->Exec("DELETE FROM users WHERE id = ?", id);
  if (!deleted) return util::Unexpected(deleted.error());
  return tx->Commit();
}

util::Status UserRepository::loadRolesForUsers(
    std::vector<model::User>& users) {
  // Cleared first so that loading the same users again does not append their roles twice.
  for (model::User& user : users) user.Roles.clear();
  // With no users the IN list would have no placeholders, which is not valid SQL.
  if (users.empty()) return {};
  // Disabled roles are loaded as well, with their Enabled flag, so callers must look at the flag
  // themselves.
  std::string sql =
      "SELECT ur.user_id, r.id, r.code, r.name, r.enabled, r.created_at, "
      "r.updated_at FROM user_roles ur JOIN roles r ON r.id = ur.role_id "
      "WHERE ur.user_id IN (" +
      database::Placeholders(users.size()) + ") ORDER BY ur.user_id, r.id";
  auto rows = db_.Query(sql, UserIDParams(users));
  if (!rows) return util::Unexpected(rows.error());
  // Maps a row's user id to its place in the vector, whatever order the users are in. Ids 12 and 5
  // give 12 at 0 and 5 at 1, so a row for user 5 is added to users[1].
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
  // Chained here so that one call fills both; GetByID, GetByUsername and List rely on it.
  return loadOrganizationsForUsers(users);
}

util::Status UserRepository::loadOrganizationsForUsers(
    std::vector<model::User>& users) {
  // Both fields are reset because the rows below only add to them: a user without rows ends up
  // with no organizations and no default.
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
    // Without a flagged row the default stays unset. Were several flagged, the highest
    // organization id would win, as rows arrive in ascending order.
    if (is_default) user.DefaultOrganizationID = organization_id;
  }
  return {};
}

std::vector<int64_t> uniqueRoleIDs(const std::vector<int64_t>& ids) {
  std::vector<int64_t> unique;
  std::unordered_set<int64_t> seen;
  for (int64_t id : ids) {
    // insert reports false for an id already seen. For example, {3, 0, 3, -1, 2} gives {3, 2}, and
    // a list of only zeros becomes empty, which validateRolesTx then refuses.
    if (id > 0 && seen.insert(id).second) unique.push_back(id);
  }
  return unique;
}

// Expects ids without duplicates, as uniqueRoleIDs returns them, because it compares a count of
// rows with the length of the list. {3, 3} would match one row against a length of two and be
// refused.
util::Status validateRolesTx(database::Executor& tx, int64_t userID,
                             const std::vector<int64_t>& roleIDs) {
  if (roleIDs.empty()) return util::Unexpected(util::Error(ErrInvalidRoles));
  std::string sql =
      "SELECT COUNT(*) FROM roles r WHERE r.id IN (" +
      database::Placeholders(roleIDs.size()) +
      ") AND (r.enabled = TRUE OR EXISTS (SELECT 1 FROM user_roles ur WHERE "
      "ur.role_id = r.id AND ur.user_id = ?))";
  std::vector<database::Param> params(roleIDs.begin(), roleIDs.end());
  // Last, because the placeholder for the user comes after those of the IN list.
  params.emplace_back(userID);
  auto count = QueryInt64(tx, sql, params);
  if (!count) return util::Unexpected(count.error());
  // A missing role and a disabled one not held both lower the count, so the error does not tell
  // which id failed.
  if (*count != int64_t(roleIDs.size())) {
    return util::Unexpected(util::Error(ErrInvalidRoles));
  }
  return {};
}

// Does not check the roles and needs at least one, since VALUES must be followed by a row. Both
// callers run validateRolesTx first, which refuses an empty list.
util::Status insertUserRolesTx(database::Executor& tx, int64_t userID,
                               const std::vector<int64_t>& roleIDs) {
  std::vector<database::Param> params;
  params.reserve(roleIDs.size() * 2);
  // Flattened row by row: user 7 with roles 2 and 5 binds 7, 2, 7, 5 for two rows of two
  // placeholders.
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

util::Result<int64_t> lockSuperAdminRoleTx(database::Executor& tx) {
  return QueryInt64(
      tx, "SELECT id FROM roles WHERE code = 'super_admin' FOR UPDATE");
}

util::Status keepSuperAdminHolderTx(
    database::Executor& tx, int64_t superAdminRoleID, int64_t userID,
    const std::vector<int64_t>& replacementRoleIDs) {
  // The role is kept, so the number of holders cannot fall and no query is needed.
  if (std::ranges::find(replacementRoleIDs, superAdminRoleID) !=
      replacementRoleIDs.end()) {
    return {};
  }
  auto held = QueryInt64(
      tx, "SELECT COUNT(*) FROM user_roles WHERE user_id = ? AND role_id = ?",
      userID, superAdminRoleID);
  if (!held) return util::Unexpected(held.error());
  // Someone who does not hold the role takes no holder away.
  if (*held == 0) return {};
  auto holders =
      QueryInt64(tx, "SELECT COUNT(*) FROM user_roles WHERE role_id = ?",
                 superAdminRoleID);
  if (!holders) return util::Unexpected(holders.error());
  // The count includes this user, so 1 means nobody else is left. With two holders the first
  // removal passes; a second one waits for the role lock, then counts 1 and is refused.
  if (*holders <= 1) return util::Unexpected(util::Error(ErrLastSuperAdmin));
  return {};
}

util::Status protectLastSuperAdminTx(
    database::Executor& tx, int64_t userID,
    const std::vector<int64_t>& replacementRoleIDs) {
  auto role_id = lockSuperAdminRoleTx(tx);
  if (!role_id) return util::Unexpected(role_id.error());
  return keepSuperAdminHolderTx(tx, *role_id, userID, replacementRoleIDs);
}

}  // namespace repository
