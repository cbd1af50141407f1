#include "repository/role.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "database/placeholders.h"
#include "model/identity.h"
#include "repository/organization.h"

namespace repository {
namespace {

// The white space of Unicode's White_Space property below U+FFFF.
bool IsSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point of one whole UTF-8 sequence; sequences longer than three
// bytes hold no white space and decode to a non-space value.
char32_t DecodeSequence(std::string_view bytes) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (bytes.size()) {
    case 1:
      return byte(0) < 0x80 ? byte(0) : 0xFFFD;
    case 2:
      return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return (char32_t(byte(0) & 0x0F) << 12) |
             (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return 0xFFFD;
  }
}

size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

bool IsContinuation(char byte) { return (byte & 0xC0) == 0x80; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty()) {
    size_t length = std::min(SequenceLength(text.front()), text.size());
    if (!IsSpace(DecodeSequence(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           IsContinuation(text[start])) {
      --start;
    }
    if (!IsSpace(DecodeSequence(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace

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
  std::unordered_set<std::string_view> seen;
  for (const std::string& value : values) {
    std::string_view trimmed = TrimSpace(value);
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

util::Status OrganizationRepository::UpdateRole(
    int64_t roleID, const std::string& name, bool enabled,
    const std::vector<std::string>& permissionCodes) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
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
  auto cleared =
      tx->Exec("DELETE FROM role_permissions WHERE role_id = ?", roleID);
  if (!cleared) return util::Unexpected(cleared.error());
  std::vector<std::string> codes = uniqueStrings(permissionCodes);
  if (!codes.empty()) {
    std::vector<database::Param> params;
    params.reserve(codes.size() + 1);
    params.emplace_back(roleID);
    params.insert(params.end(), codes.begin(), codes.end());
    auto inserted = tx->Exec(
        "INSERT INTO role_permissions (role_id, permission_id) SELECT ?, id "
        "FROM permissions WHERE code IN (" +
            database::Placeholders(codes.size()) + ")",
        params);
    if (!inserted) return util::Unexpected(inserted.error());
    if (inserted->affected_rows != int64_t(codes.size())) {
      return util::Unexpected(util::Error(ErrUnknownPermissionCodes));
    }
  }
  return tx->Commit();
}

}  // namespace repository
