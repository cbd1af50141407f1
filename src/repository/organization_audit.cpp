/*
 * Inserts one audit row on the executor it is given; when the insert fails, the error is returned
 * and the entry's id stays as it was.
 */
#include "repository/organization_audit.h"

namespace repository {
namespace {

// Empty text is sent as a default-constructed Param instead of an empty string.
database::Param NullWhenEmpty(const std::string& json) {
  if (json.empty()) return {};
  return json;
}

}  // namespace

util::Status writeOrganizationAudit(database::Executor& q,
                                    model::OrganizationAuditLog& entry) {
  auto inserted = q.Exec(
      "INSERT INTO organization_audit_logs(actor_user_id,organization_id,"
      "action,old_value,new_value) VALUES(?,?,?,?,?)",
      entry.ActorUserID, entry.OrganizationID, entry.Action,
      NullWhenEmpty(entry.OldValue), NullWhenEmpty(entry.NewValue));
  if (!inserted) return util::Unexpected(inserted.error());
  entry.ID = inserted->last_insert_id;
  return {};
}

}  // namespace repository
