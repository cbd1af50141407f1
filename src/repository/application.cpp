/*
 * Stores material applications with their items and moves them out of the pending state. A read
 * takes two steps: the application rows come first, joined to the user's name, then ReadItems
 * fetches the items of all of them with one more query and hands each to its owner. Cancel, Reject
 * and ApproveTx are single UPDATEs whose WHERE clause demands the pending status, and
 * StatusChanged turns an update that touched no row into a conflict. Creating and approving run in
 * the caller's transaction, which the caller must commit or roll back.
 */
#include "repository/application.h"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>

#include "database/errors.h"
#include "database/placeholders.h"
#include "model/inventory.h"

namespace repository {
namespace {

// ScanApplication reads these columns by position, so both must change together. The alias `a` is
// also what the filters and the sort columns refer to.
constexpr std::string_view kApplicationSelect =
    "SELECT a.id, a.organization_id, a.user_id, a.purpose, a.status, "
    "a.rejection_reason, a.approved_by, a.created_at, a.updated_at, "
    "u.username FROM material_applications a JOIN users u ON a.user_id = "
    "u.id";

// The first placeholder is the organization and stands before any WHERE clause, so it must be the
// first parameter. The inner joins leave out an item whose application or material belongs to
// another organization.
constexpr std::string_view kItemSelect =
    "SELECT ai.id, ai.application_id, ai.material_id, ai.quantity, "
    "m.material_code, m.name FROM application_items ai JOIN "
    "material_applications a ON a.id = ai.application_id AND "
    "a.organization_id = ? JOIN materials m ON m.id = ai.material_id AND "
    "m.organization_id = a.organization_id";

util::Status ScanApplication(const database::Row& row,
                             model::MaterialApplication& application) {
  util::Status scanned = row.Scan(
      application.ID, application.OrganizationID, application.UserID,
      application.Purpose, application.Status, application.RejectionReason,
      application.ApprovedBy, application.CreatedAt, application.UpdatedAt,
      application.Username);
  // The number is not a column but is derived from the id, so it can only be set after the scan.
  // After a failed scan it means nothing; callers must look at the returned status first.
  application.ApplicationNo =
      model::OrderNo(model::kOrderPrefixApplication, application.ID);
  return scanned;
}

util::Status ScanItem(const database::Row& row, model::ApplicationItem& item) {
  return row.Scan(item.ID, item.ApplicationID, item.MaterialID, item.Quantity,
                  item.MaterialCode, item.MaterialName);
}

// The items of `applications`, by one query, each under its application.
util::Status ReadItems(database::Executor& executor, int64_t organizationID,
                       std::vector<model::MaterialApplication>& applications) {
  // A page without applications would produce `IN ()`, which MySQL rejects as a syntax error.
  if (applications.empty()) return {};
  std::vector<database::Param> params{organizationID};
  // Points into `applications`, so that vector must not grow or be reordered until the items are
  // handed out.
  std::unordered_map<int64_t, model::MaterialApplication*> by_id;
  for (model::MaterialApplication& application : applications) {
    params.emplace_back(application.ID);
    by_id.emplace(application.ID, &application);
  }
  // Three applications give three placeholders in the list and four parameters, the organization
  // first. Ordering by item id gives each application its items in a stable order.
  auto rows = executor.Query(
      fmt::format("{} WHERE ai.application_id IN ({}) ORDER BY ai.id",
                  kItemSelect, database::Placeholders(applications.size())),
      params);
  if (!rows) return util::Unexpected(rows.error());
  auto items = database::ScanAll<model::ApplicationItem>(*rows, ScanItem);
  if (!items) return util::Unexpected(items.error());
  for (model::ApplicationItem& item : *items) {
    // The query returns only items of the ids asked for, so `at` finds an entry for each row.
    by_id.at(item.ApplicationID)->Items.push_back(std::move(item));
  }
  return {};
}

// The shared result rule of the guarded status changes.
util::Status StatusChanged(const util::Result<database::ExecResult>& result) {
  if (!result) return util::Unexpected(result.error());
  if (result->affected_rows == 0) {
    return util::Unexpected(util::Error(ErrApplicationStatusConflict));
  }
  return {};
}

}  // namespace

util::Status ApplicationRepository::CheckApplicationSchema() {
  struct RequiredColumn {
    const char* table;
    const char* column;
  };
  // A further column the code depends on needs just one more entry here; the first one missing
  // ends the check.
  constexpr RequiredColumn kRequired[] = {
      {"material_applications", "organization_id"}};
  for (const RequiredColumn& required : kRequired) {
    auto row = db_.QueryRow(
        "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
        "DATABASE() AND table_name = ? AND column_name = ?",
        required.table, required.column);
    if (!row) return util::Unexpected(row.error());
    // COUNT(*) yields a row even when the column is absent, so absence shows as 0 and a query
    // error stays a separate case.
    int64_t count = 0;
    if (auto scanned = row->Scan(count); !scanned) return scanned;
    if (count == 0) {
      return util::Unexpected(util::Error(fmt::format(
          "数据库结构缺少 {}.{}：请先执行 scripts/init.sql（空库）或 "
          "scripts/upgrades/"
          "2026-10-08-company-master-data-isolation.sql（升级）"
          "完成建表/升级",
          required.table, required.column)));
    }
  }
  return {};
}

// An error partway leaves the rows inserted so far in the transaction, so the caller must roll
// back on failure.
util::Result<model::MaterialApplication> ApplicationRepository::CreateTx(
    database::Tx& tx, const model::MaterialApplication& application) {
  auto inserted = tx.Exec(
      "INSERT INTO material_applications (organization_id, user_id, "
      "purpose, status) VALUES (?, ?, ?, ?)",
      application.OrganizationID, application.UserID, application.Purpose,
      application.Status);
  if (!inserted) return util::Unexpected(inserted.error());
  const int64_t id = inserted->last_insert_id;
  for (const model::ApplicationItem& item : application.Items) {
    auto added = tx.Exec(
        "INSERT INTO application_items (application_id, material_id, "
        "quantity) VALUES (?, ?, ?)",
        id, item.MaterialID, item.Quantity);
    if (!added) return util::Unexpected(added.error());
  }
  // Reading back fills what the request lacks: the database's own columns, the username, the
  // application number and the material codes and names. No lock is requested because the
  // transaction already holds the row it inserted.
  return Read(tx, application.OrganizationID, id, /*lock=*/false);
}

util::Result<model::MaterialApplication> ApplicationRepository::GetByID(
    int64_t organizationID, int64_t id) {
  return Read(db_, organizationID, id, /*lock=*/false);
}

// Holding the lock keeps the status just read valid until the transaction ends, so a concurrent
// Cancel or Reject waits and then finds the new status.
util::Result<model::MaterialApplication>
ApplicationRepository::GetByIDForUpdateTx(database::Tx& tx,
                                          int64_t organizationID, int64_t id) {
  return Read(tx, organizationID, id, /*lock=*/true);
}

util::Result<model::MaterialApplication> ApplicationRepository::Read(
    database::Executor& executor, int64_t organizationID, int64_t id,
    bool lock) {
  // Both texts are built once, on the first call, and `locking` extends `plain`, so their order
  // matters. FOR UPDATE covers the whole join, which locks the user's row along with the
  // application's.
  static const std::string plain = fmt::format(
      "{} WHERE a.id = ? AND a.organization_id = ?", kApplicationSelect);
  static const std::string locking = plain + " FOR UPDATE";
  auto row = executor.QueryRow(lock ? locking : plain, id, organizationID);
  if (!row) return util::Unexpected(row.error());
  // A vector of one lets a single read share ReadItems with the list.
  std::vector<model::MaterialApplication> one(1);
  if (auto scanned = ScanApplication(*row, one.front()); !scanned) {
    return util::Unexpected(scanned.error());
  }
  if (auto items = ReadItems(executor, organizationID, one); !items) {
    return util::Unexpected(items.error());
  }
  return std::move(one.front());
}

util::Result<ApplicationPage> ApplicationRepository::ListAll(
    int64_t organizationID, const ApplicationFilter& selected, int64_t limit,
    int64_t offset, const ListOrder& order) {
  ApplicationPage page;
  // The filter text and its parameters must grow in step, since placeholders are matched by
  // position; the count and the page query share both.
  std::string filter = " WHERE a.organization_id = ?";
  std::vector<database::Param> params{organizationID};
  if (!selected.status.empty()) {
    filter += " AND a.status = ?";
    params.emplace_back(selected.status);
  }
  if (!selected.number.empty()) {
    auto id =
        model::OrderIDFromNo(model::kOrderPrefixApplication, selected.number);
    // A number that does not parse can match no application, so the answer is an empty page with
    // total 0 rather than an error.
    if (!id) return page;
    filter += " AND a.id = ?";
    params.emplace_back(*id);
  }
  if (selected.userID > 0) {
    filter += " AND a.user_id = ?";
    params.emplace_back(selected.userID);
  }
  // Runs before limit and offset are appended, as its text has no placeholders for them. With a
  // status and a user selected, the count binds three parameters and the page query five.
  auto count = db_.QueryRow(
      "SELECT COUNT(*) FROM material_applications a" + filter, params);
  if (!count) return util::Unexpected(count.error());
  if (auto scanned = count->Scan(page.Total); !scanned) {
    return util::Unexpected(scanned.error());
  }
  params.emplace_back(limit);
  params.emplace_back(offset);
  // The id breaks ties within a second, so that pages neither repeat nor
  // skip a request.
  auto rows = db_.Query(
      fmt::format("{}{} {} LIMIT ? OFFSET ?", kApplicationSelect, filter,
                  OrderByClause(order, "a.id",
                                "ORDER BY a.created_at DESC, a.id DESC")),
      params);
  if (!rows) return util::Unexpected(rows.error());
  auto applications =
      database::ScanAll<model::MaterialApplication>(*rows, ScanApplication);
  if (!applications) return util::Unexpected(applications.error());
  page.Items = std::move(*applications);
  // Runs once the rows have settled in `page.Items`, because ReadItems keeps pointers to them
  // while it works.
  if (auto items = ReadItems(db_, organizationID, page.Items); !items) {
    return util::Unexpected(items.error());
  }
  return page;
}

// Checking and changing the status in one statement means that of two simultaneous decisions only
// one succeeds; the other gets the conflict.
util::Status ApplicationRepository::Cancel(int64_t organizationID, int64_t id) {
  return StatusChanged(db_.Exec(
      "UPDATE material_applications SET status = ?, updated_at = NOW() "
      "WHERE organization_id = ? AND id = ? AND status = ?",
      model::kApplicationCancelled, organizationID, id,
      model::kApplicationPending));
}

util::Status ApplicationRepository::Reject(int64_t organizationID, int64_t id,
                                           std::string_view reason) {
  return StatusChanged(db_.Exec(
      "UPDATE material_applications SET status = ?, rejection_reason = ?, "
      "updated_at = NOW() WHERE organization_id = ? AND id = ? AND status = ?",
      model::kApplicationRejected, std::string(reason), organizationID, id,
      model::kApplicationPending));
}

// Takes the transaction so that the approval is undone if a later step of the caller fails.
util::Status ApplicationRepository::ApproveTx(database::Tx& tx,
                                              int64_t organizationID,
                                              int64_t id, int64_t approverID) {
  return StatusChanged(tx.Exec(
      "UPDATE material_applications SET status = ?, approved_by = ?, "
      "updated_at = NOW() WHERE organization_id = ? AND id = ? AND status = ?",
      model::kApplicationApproved, approverID, organizationID, id,
      model::kApplicationPending));
}

// An unknown user id comes back as the database layer's no-rows error, not as an empty name.
util::Result<std::string> ApplicationRepository::GetApproverName(
    database::Executor& executor, int64_t userID) {
  auto row =
      executor.QueryRow("SELECT username FROM users WHERE id = ?", userID);
  if (!row) return util::Unexpected(row.error());
  std::string name;
  if (auto scanned = row->Scan(name); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return name;
}

}  // namespace repository
