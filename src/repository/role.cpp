/*
 * Looks up, lists and rewrites roles and their permissions. ListRoles reads roles and permission
 * links in two queries and joins them in memory. UpdateRole replaces a role's name, enabled flag
 * and whole permission set in one transaction, and relies on uniqueStrings to make its count of
 * codes meaningful.
 */
#include "repository/role.h"

#include <unordered_map>
#include <unordered_set>

#include "database/placeholders.h"
#include "model/identity.h"
#include "repository/organization.h"
#include "util/strings.h"

namespace repository {
util::Result<int64_t> roleIDByCode(database::Executor& db,
                                   std::string_view code) {
  auto row = db.QueryRow(
      "SELECT id FROM roles WHERE code = ? AND enabled = TRUE", code);
  if (!row) return util::Unexpected(row.error());
  int64_t id = 0;
  if (auto scanned = row->Scan(id); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return id;
}

std::vector<std::string> uniqueStrings(const std::vector<std::string>& values) {
  std::vector<std::string> unique;
  // The views point into the strings of `values`, which outlive the set, so lookups need no
  // copies.
  std::unordered_set<std::string_view> seen;
  for (const std::string& value : values) {
    std::string_view trimmed = util::TrimSpace(value);
    // The empty check comes first, so blanks never enter the set, and insert reports false for a
    // repeat: " a", "b", "", "a" gives "a", "b".
    if (!trimmed.empty() && seen.insert(trimmed).second) {
      unique.emplace_back(trimmed);
    }
  }
  return unique;
}

util::Result<std::vector<model::Role>> OrganizationRepository::ListRoles() {
  auto role_rows = db_.Query(
      "SELECT id, code, name, enabled, created_at, updated_at FROM roles "
      "ORDER BY id");
  if (!role_rows) return util::Unexpected(role_rows.error());
  // Sized once and not grown afterwards: by_id holds pointers to the elements, and a reallocation
  // would leave them dangling.
  std::vector<model::Role> roles(role_rows->size());
  std::unordered_map<int64_t, model::Role*> by_id;
  for (size_t i = 0; i < roles.size(); ++i) {
    model::Role& role = roles[i];
    if (auto scanned =
            (*role_rows)[i].Scan(role.ID, role.Code, role.Name, role.Enabled,
                                 role.CreatedAt, role.UpdatedAt);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    by_id.emplace(role.ID, &role);
  }
  auto permission_rows = db_.Query(
      "SELECT rp.role_id, p.id, p.code, p.name FROM role_permissions rp "
      "JOIN permissions p ON p.id = rp.permission_id "
      "ORDER BY rp.role_id, p.code");
  if (!permission_rows) return util::Unexpected(permission_rows.error());
  for (const database::Row& row : *permission_rows) {
    int64_t role_id = 0;
    model::Permission permission;
    if (auto scanned =
            row.Scan(role_id, permission.ID, permission.Code, permission.Name);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    // The two queries run separately, so a link may name a role the first one did not return; it
    // is dropped. Appending in row order keeps each role's permissions sorted by code.
    if (auto it = by_id.find(role_id); it != by_id.end()) {
      it->second->Permissions.push_back(std::move(permission));
    }
  }
  return roles;
}

util::Result<std::vector<model::Permission>>
OrganizationRepository::ListPermissions() {
  auto rows = db_.Query("SELECT id, code, name FROM permissions ORDER BY code");
  if (!rows) return util::Unexpected(rows.error());
  std::vector<model::Permission> permissions(rows->size());
  for (size_t i = 0; i < permissions.size(); ++i) {
    model::Permission& permission = permissions[i];
    if (auto scanned =
            (*rows)[i].Scan(permission.ID, permission.Code, permission.Name);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  return permissions;
}

// `permissionCodes` is the complete new set, not an addition, so an empty list leaves the role
// without permissions. Each failure returns before the commit.
util::Status OrganizationRepository::UpdateRole(
    int64_t roleID, const std::string& name, bool enabled,
    const std::vector<std::string>& permissionCodes) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // The row lock makes concurrent updates of one role run in turn, so their delete and insert
  // steps do not mix. An unknown id ends here with QueryRow's error.
  auto row =
      tx->QueryRow("SELECT code FROM roles WHERE id = ? FOR UPDATE", roleID);
  if (!row) return util::Unexpected(row.error());
  std::string code;
  if (auto scanned = row->Scan(code); !scanned) return scanned;
  if (code == model::kSuperAdminRole) {
    return util::Unexpected(util::Error(ErrProtectedRole));
  }
  auto updated = tx->Exec("UPDATE roles SET name = ?, enabled = ? WHERE id = ?",
                          name, enabled, roleID);
  if (!updated) return util::Unexpected(updated.error());
  // Old links go first, so the insert below cannot collide with them and codes left out of the new
  // list disappear.
  auto cleared =
      tx->Exec("DELETE FROM role_permissions WHERE role_id = ?", roleID);
  if (!cleared) return util::Unexpected(cleared.error());
  std::vector<std::string> codes = uniqueStrings(permissionCodes);
  if (!codes.empty()) {
    std::vector<database::Param> params;
    params.reserve(codes.size() + 1);
    // The role id leads because its ? stands in the select list, ahead of the IN list: role 7 with
    // codes a and b binds 7, a, b.
    params.emplace_back(roleID);
    params.insert(params.end(), codes.begin(), codes.end());
    auto inserted = tx->Exec(
        "INSERT INTO role_permissions (role_id, permission_id) SELECT ?, id "
        "FROM permissions WHERE code IN (" +
            database::Placeholders(codes.size()) + ")",
        params);
    if (!inserted) return util::Unexpected(inserted.error());
    // Each known code yields one inserted row, so a lower number means an unknown code: three
    // codes with one unknown insert 2 rows, and the call fails before the commit. A repeated code
    // would also lower the number, which is why duplicates are removed first.
    if (inserted->affected_rows != int64_t(codes.size())) {
      return util::Unexpected(util::Error(ErrUnknownPermissionCodes));
    }
  }
  return tx->Commit();
}

}  // namespace repository
