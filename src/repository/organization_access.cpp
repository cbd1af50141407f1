/*
 * Answers who may act in which organization, and with which roles. CanAccess, UsersAccess and
 * ListAccessible each spell out the same rule in their own SQL: the organization is active, and
 * the user is a member or holds the enabled super_admin role. A change to that rule has to be made
 * in all three, or the single check, the bulk check and the list will disagree. ListAccessible
 * also asks the warehouse repository for a summary of each organization it found.
 */
#include <optional>
#include <string>
#include <vector>

#include "database/errors.h"
#include "repository/organization.h"

namespace repository {

util::Result<bool> OrganizationRepository::CanAccess(int64_t userID,
                                                     int64_t organizationID) {
  // The outer EXISTS yields true or false even when the organization or user is unknown, so both
  // cases come back as a plain false. The user id is bound twice, once for membership and once for
  // the role.
  auto row = db_.QueryRow(
      "SELECT EXISTS(SELECT 1 FROM organizations o WHERE o.id=? AND "
      "o.status='active' AND (EXISTS(SELECT 1 FROM user_organizations g "
      "WHERE g.user_id=? AND g.organization_id=o.id) OR EXISTS(SELECT 1 FROM "
      "user_roles ur JOIN roles r ON r.id=ur.role_id WHERE ur.user_id=? AND "
      "r.code='super_admin' AND r.enabled=1)))",
      organizationID, userID, userID);
  if (!row) {
    if (row.error().Is(database::ErrNoRows)) return false;
    return util::Unexpected(row.error());
  }
  bool allowed = false;
  if (auto scanned = row->Scan(allowed); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return allowed;
}

util::Result<std::vector<std::string>> OrganizationRepository::EffectiveRoles(
    int64_t userID) {
  // The left joins keep a row for a user without roles, so an empty result can only mean that the
  // user does not exist. r.enabled=1 belongs in the join: in the WHERE it would drop a user whose
  // roles are all disabled.
  auto rows = db_.Query(
      "SELECT u.id, r.code FROM users u LEFT JOIN user_roles ur ON "
      "ur.user_id=u.id LEFT JOIN roles r ON r.id=ur.role_id AND r.enabled=1 "
      "WHERE u.id=? ORDER BY r.id",
      userID);
  if (!rows) return util::Unexpected(rows.error());
  if (rows->empty()) return util::Unexpected(util::Error(database::ErrNoRows));
  std::vector<std::string> codes;
  for (const database::Row& row : *rows) {
    int64_t user_id = 0;
    std::optional<std::string> code;
    if (auto scanned = row.Scan(user_id, code); !scanned) {
      return util::Unexpected(scanned.error());
    }
    // A disabled role, or none, arrives as a NULL code and is skipped; one enabled and one
    // disabled role give two rows but one code.
    if (code) codes.push_back(std::move(*code));
  }
  return codes;
}

util::Result<std::vector<UserAccess>> OrganizationRepository::UsersAccess(
    int64_t organizationID, std::span<const int64_t> userIDs) {
  // The ids travel as one JSON array, so the statement text stays the same
  // whatever their number.
  std::string ids = "[";
  for (int64_t id : userIDs) {
    // A length above 1 means an id already follows the bracket: 3 and 7 give "[3,7]", no ids give
    // "[]" and so no rows.
    if (ids.size() > 1) ids += ',';
    ids += std::to_string(id);
  }
  ids += ']';
  // STRAIGHT_JOIN makes MySQL read the id list first and then look up the users. There is no ORDER
  // BY, so callers should match results by UserID, not by position; an id given twice yields two
  // rows.
  auto rows = db_.Query(
      "SELECT u.id, EXISTS(SELECT 1 FROM user_roles ur JOIN roles r ON "
      "r.id=ur.role_id WHERE ur.user_id=u.id AND r.enabled=1), "
      "EXISTS(SELECT 1 FROM organizations o WHERE o.id=? AND "
      "o.status='active' AND (EXISTS(SELECT 1 FROM user_organizations g "
      "WHERE g.user_id=u.id AND g.organization_id=o.id) OR EXISTS(SELECT 1 "
      "FROM user_roles ur JOIN roles r ON r.id=ur.role_id WHERE "
      "ur.user_id=u.id AND r.code='super_admin' AND r.enabled=1))) "
      "FROM JSON_TABLE(?, '$[*]' COLUMNS(id BIGINT PATH '$')) AS j "
      "STRAIGHT_JOIN users u ON u.id=j.id",
      organizationID, ids);
  if (!rows) return util::Unexpected(rows.error());
  std::vector<UserAccess> access;
  access.reserve(rows->size());
  for (const database::Row& row : *rows) {
    UserAccess& user = access.emplace_back();
    if (auto scanned =
            row.Scan(user.UserID, user.HasEnabledRole, user.CanAccess);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  return access;
}

util::Result<model::OrganizationAccess> OrganizationRepository::ListAccessible(
    int64_t userID) {
  // The user filter sits in the join so that a super_admin also gets organizations without a
  // membership row; COALESCE then reads their missing default flag as 0.
  auto rows = db_.Query(
      "SELECT o.id,o.code,o.name,o.status,o.default_timezone,o.created_at,"
      "o.updated_at, COALESCE(g.is_default,0) FROM organizations o LEFT JOIN "
      "user_organizations g ON g.organization_id=o.id AND g.user_id=? WHERE "
      "o.status='active' AND (g.user_id IS NOT NULL OR EXISTS(SELECT 1 FROM "
      "user_roles ur JOIN roles r ON r.id=ur.role_id WHERE ur.user_id=? AND "
      "r.code='super_admin' AND r.enabled=1)) ORDER BY o.id",
      userID, userID);
  if (!rows) return util::Unexpected(rows.error());
  model::OrganizationAccess access;
  for (const database::Row& row : *rows) {
    model::OrganizationSummary& summary = access.Organizations.emplace_back();
    bool is_default = false;
    if (auto scanned =
            row.Scan(summary.ID, summary.Code, summary.Name, summary.Status,
                     summary.DefaultTimezone, summary.CreatedAt,
                     summary.UpdatedAt, is_default);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
    // Should several memberships be flagged as default, the highest organization id wins, since
    // rows come in id order.
    if (is_default) access.DefaultOrganizationID = summary.ID;
  }
  // One Summary call per organization; a single failure fails the whole list.
  for (model::OrganizationSummary& summary : access.Organizations) {
    auto warehouse = warehouses_.Summary(summary.ID);
    if (!warehouse) return util::Unexpected(warehouse.error());
    summary.Warehouse = std::move(*warehouse);
  }
  return access;
}

}  // namespace repository
