/*
 * Lists, creates and updates organizations on the pool, each with a single statement and no
 * surrounding transaction. Database errors are passed on to the caller unchanged, and a row that
 * fails to scan fails the whole list.
 */
#include "repository/organization.h"

namespace repository {

util::Result<std::vector<model::Organization>> OrganizationRepository::List() {
  auto rows = db_.Query(
      "SELECT id, code, name, status, default_timezone, created_at, "
      "updated_at FROM organizations ORDER BY id");
  if (!rows) return util::Unexpected(rows.error());
  std::vector<model::Organization> organizations(rows->size());
  for (size_t i = 0; i < organizations.size(); ++i) {
    model::Organization& item = organizations[i];
    if (auto scanned = (*rows)[i].Scan(item.ID, item.Code, item.Name,
                                       item.Status, item.DefaultTimezone,
                                       item.CreatedAt, item.UpdatedAt);
        !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  return organizations;
}

util::Status OrganizationRepository::Create(model::Organization& item) {
  auto inserted = db_.Exec(
      "INSERT INTO organizations (code, name, status, default_timezone) "
      "VALUES (?, ?, ?, ?)",
      item.Code, item.Name, item.Status, item.DefaultTimezone);
  if (!inserted) return util::Unexpected(inserted.error());
  // Only the id is filled in; the creation and update times in `item` stay as the caller left
  // them.
  item.ID = inserted->last_insert_id;
  return {};
}

util::Status OrganizationRepository::Update(const model::Organization& item) {
  // The code is left out of the SET list, so a changed item.Code is ignored here; the id comes
  // last to match the WHERE placeholder.
  return database::execExpectingRow(
      db_,
      "UPDATE organizations SET name = ?, status = ?, default_timezone = ? "
      "WHERE id = ?",
      item.Name, item.Status, item.DefaultTimezone, item.ID);
}

}  // namespace repository
