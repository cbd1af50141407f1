/*
 * Replaces which organizations a user belongs to and which one is the default, inside a
 * transaction that the caller commits. The stored assignment is locked and read first, because it
 * supplies whatever the input leaves out, decides which inactive organizations may stay, and
 * becomes the old side of the audit entry. The requested state is then completed, checked against
 * rules that depend on the user's role, written in place of the old rows and logged. An error at
 * any step goes back to the caller, who must then not commit.
 */
#include "repository/user_organization.h"

#include <algorithm>
#include <boost/describe.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/placeholders.h"
#include "json/binder.h"
#include "json/writer.h"
#include "model/organization_audit.h"
#include "repository/organization_audit.h"
#include "repository/user.h"

namespace repository {
namespace {

// A user's assignment as the audit log records it.
struct userOrganizationState {
  int64_t UserID = 0;
  // Contains searches these lists by bisection, so the order is required and not just cosmetic.
  std::vector<int64_t> OrganizationIDs;  // ascending
  std::optional<int64_t> DefaultOrganizationID;
};
// Boost.Describe exposes only the members listed here to compile-time reflection, so a new field
// has to be added to this list too.
BOOST_DESCRIBE_STRUCT(userOrganizationState, (),
                      (UserID, OrganizationIDs, DefaultOrganizationID))

util::Status Invalid() {
  return util::Unexpected(util::Error(ErrInvalidOrganizations));
}

bool Contains(const std::vector<int64_t>& sorted_ids, int64_t id) {
  // A binary search: on an unsorted list it could miss an id that is present.
  return std::binary_search(sorted_ids.begin(), sorted_ids.end(), id);
}

// The stored assignment, locked until the transaction ends.
util::Result<userOrganizationState> lockUserOrganizationsTx(
    database::Executor& tx, int64_t userID) {
  auto rows = tx.Query(
      "SELECT organization_id, is_default FROM user_organizations "
      "WHERE user_id = ? ORDER BY organization_id FOR UPDATE",
      userID);
  if (!rows) return util::Unexpected(rows.error());
  // A user without rows is not an error; the state then has an empty list and no default.
  userOrganizationState state{userID, {}, std::nullopt};
  for (const database::Row& row : *rows) {
    int64_t organization_id = 0;
    bool is_default = false;
    if (auto scanned = row.Scan(organization_id, is_default); !scanned) {
      return util::Unexpected(scanned.error());
    }
    state.OrganizationIDs.push_back(organization_id);
    if (is_default) state.DefaultOrganizationID = organization_id;
  }
  return state;
}

// The default the input asks for: unchanged when absent, none for null, the
// number otherwise; any other JSON value is refused.
util::Result<std::optional<int64_t>> requestedDefault(
    const json::RawMessage& raw, std::optional<int64_t> current) {
  // Empty raw text means the field was not sent, which differs from an explicit null.
  if (raw.empty()) return current;
  std::optional<int64_t> requested;
  if (!json::Decode(raw.text, requested)) {
    return util::Unexpected(util::Error(ErrInvalidOrganizations));
  }
  return requested;
}

// Sees the roles written earlier in the same transaction.
util::Result<bool> holdsEnabledSuperAdminTx(database::Executor& tx,
                                            int64_t userID) {
  auto row = tx.QueryRow(
      "SELECT EXISTS(SELECT 1 FROM user_roles ur JOIN roles r ON "
      "r.id=ur.role_id WHERE ur.user_id=? AND r.code='super_admin' AND "
      "r.enabled=1)",
      userID);
  if (!row) return util::Unexpected(row.error());
  bool holds = false;
  if (auto scanned = row->Scan(holds); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return holds;
}

// Every organization must exist and be active; an inactive one the user
// already had may stay, but not as the default. Locks the rows so that none
// is deactivated before the assignment commits.
util::Status checkAssignableTx(database::Executor& tx,
                               const std::vector<int64_t>& ids,
                               std::optional<int64_t> default_id,
                               const std::vector<int64_t>& old_ids) {
  std::vector<database::Param> params(ids.begin(), ids.end());
  // Taking the locks in id order makes overlapping calls lock shared organizations in the same
  // sequence, which lowers the risk of a deadlock. Needs at least one id; the caller skips the
  // check for an empty list.
  auto rows = tx.Query("SELECT id, status FROM organizations WHERE id IN (" +
                           database::Placeholders(ids.size()) +
                           ") ORDER BY id FOR UPDATE",
                       params);
  if (!rows) return util::Unexpected(rows.error());
  for (const database::Row& row : *rows) {
    int64_t id = 0;
    std::string status;
    if (auto scanned = row.Scan(id, status); !scanned) return scanned;
    // An unset default differs from every id. With 3 and 8 already assigned and 8 the default, an
    // inactive 3 may stay, but an inactive 8 is refused even if the request did not change it.
    bool kept_inactive = Contains(old_ids, id) && id != default_id;
    if (status != "active" && !kept_inactive) return Invalid();
  }
  // Ids that do not exist return no row. The ids are unique, so asking for {3, 9} when only 3
  // exists gives one row against two ids.
  if (rows->size() != ids.size()) return Invalid();
  return {};
}

// Writes the state as given, by deleting all rows of the user and inserting the new ones; the
// checks must have passed already.
util::Status storeTx(database::Executor& tx,
                     const userOrganizationState& state) {
  auto deleted =
      tx.Exec("DELETE FROM user_organizations WHERE user_id = ?", state.UserID);
  if (!deleted) return util::Unexpected(deleted.error());
  // The DELETE alone stores an empty assignment; an INSERT needs at least one row.
  if (state.OrganizationIDs.empty()) return {};
  std::vector<database::Param> params;
  params.reserve(state.OrganizationIDs.size() * 3);
  for (int64_t id : state.OrganizationIDs) {
    params.emplace_back(state.UserID);
    params.emplace_back(id);
    // True for the default's row only, and false for all rows when there is no default.
    params.emplace_back(id == state.DefaultOrganizationID);
  }
  auto inserted = tx.Exec(
      "INSERT INTO user_organizations (user_id, organization_id, is_default) "
      "VALUES " +
          database::RowPlaceholders(3, state.OrganizationIDs.size()),
      params);
  if (!inserted) return util::Unexpected(inserted.error());
  return {};
}

}  // namespace

util::Status replaceUserOrganizationsTx(
    database::Executor& tx, int64_t userID,
    const model::UserOrganizationInput& input, bool creating) {
  const bool ids_given = input.OrganizationIDs.has_value();
  // A new user goes on even with nothing given, so that the rule requiring an organization is
  // still applied.
  if (!ids_given && input.DefaultOrganizationID.empty() && !creating) {
    return {};
  }

  std::vector<int64_t> ids;
  if (ids_given) {
    // Refused here because uniqueRoleIDs would silently drop such ids; after this check it only
    // removes duplicates.
    if (std::ranges::any_of(*input.OrganizationIDs,
                            [](int64_t id) { return id < 1; })) {
      return Invalid();
    }
    ids = uniqueRoleIDs(*input.OrganizationIDs);
    // Contains needs ascending order, and the stored lists are ascending too, so old and new
    // states compare directly in the audit log.
    std::ranges::sort(ids);
  }

  auto old_state = lockUserOrganizationsTx(tx, userID);
  if (!old_state) return util::Unexpected(old_state.error());
  // Only the default was sent, so the list stays as stored.
  if (!ids_given) ids = old_state->OrganizationIDs;

  auto requested = requestedDefault(input.DefaultOrganizationID,
                                    old_state->DefaultOrganizationID);
  if (!requested) return util::Unexpected(requested.error());
  std::optional<int64_t> default_id = *requested;
  if (default_id && *default_id < 1) return Invalid();

  auto super_admin = holdsEnabledSuperAdminTx(tx, userID);
  if (!super_admin) return util::Unexpected(super_admin.error());
  if (*super_admin) {
    // A super administrator's default is added to the list when it is missing: {2, 9} with default
    // 5 becomes {2, 5, 9}. An empty list, or a list without a default, is also accepted for them.
    if (default_id && !Contains(ids, *default_id)) {
      ids.push_back(*default_id);
      std::ranges::sort(ids);
    }
  } else if ((creating && ids.empty()) || (!ids.empty() && !default_id) ||
             (default_id && !Contains(ids, *default_id))) {
    // For everyone else a new user needs an organization, a list needs a default, and the default
    // must be in the list. Clearing an existing assignment therefore takes an explicit null: with
    // default 4 stored, sending only an empty list keeps 4 as the default, which is no longer in
    // the list.
    return Invalid();
  }

  if (!ids.empty()) {
    if (auto assignable =
            checkAssignableTx(tx, ids, default_id, old_state->OrganizationIDs);
        !assignable) {
      return assignable;
    }
  }

  // ids is moved from here on; use new_state instead.
  userOrganizationState new_state{userID, std::move(ids), default_id};
  if (auto stored = storeTx(tx, new_state); !stored) return stored;

  model::OrganizationAuditLog entry;
  entry.ActorUserID = input.ActorUserID;
  entry.Action = "organization_access_changed";
  entry.OldValue = json::Encode(*old_state);
  entry.NewValue = json::Encode(new_state);
  // The entry goes through the same transaction, so a failed audit write is returned like any
  // other error and the assignment is not reported as done.
  return writeOrganizationAudit(tx, entry);
}

}  // namespace repository
