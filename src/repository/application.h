#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/executor.h"
#include "database/pool.h"
#include "database/tx.h"
#include "model/application.h"
#include "repository/list_order.h"
#include "util/error.h"

namespace repository {

// A guarded status change found the application no longer pending.
inline constexpr util::ErrorKind ErrApplicationStatusConflict{
    "application status conflict"};

// What the application lists sort by: the number (made of the id) and the
// time filed; the id breaks ties.
inline constexpr SortColumn kApplicationSortColumns[] = {
    {"number", "a.id"},
    {"created_at", "a.created_at"},
};

// What an application list selects; the empty value of a field selects
// every application.
struct ApplicationFilter {
  std::string status;
  // The application number exactly as OrderNo writes it.
  std::string number;
  int64_t userID = 0;
};

struct ApplicationPage {
  std::vector<model::MaterialApplication> Items;
  int64_t Total = 0;
};

// Material applications and their items. Every statement filters on the
// organization, so an id of another organization is simply not found.
class ApplicationRepository {
 public:
  explicit ApplicationRepository(database::Pool& db) : db_(db) {}

  // Fails when the database predates per-organization applications, naming
  // the scripts that bring it up to date.
  util::Status CheckApplicationSchema();

  // Inserts the application and its items in the caller's transaction; the
  // application as stored, read back inside it.
  util::Result<model::MaterialApplication> CreateTx(
      database::Tx& tx, const model::MaterialApplication& application);
  // The application with its items; the database layer's no-rows error when
  // the organization has no such application.
  util::Result<model::MaterialApplication> GetByID(int64_t organizationID,
                                                   int64_t id);
  // The same read inside `tx`, locking the application row until it ends.
  util::Result<model::MaterialApplication> GetByIDForUpdateTx(
      database::Tx& tx, int64_t organizationID, int64_t id);
  // Newest first unless `order` names a column. The items of the whole
  // page come from one query.
  util::Result<ApplicationPage> ListAll(int64_t organizationID,
                                        const ApplicationFilter& filter,
                                        int64_t limit, int64_t offset,
                                        const ListOrder& order);

  // Guarded changes of a pending application; ErrApplicationStatusConflict
  // when it is not (or no longer) pending.
  util::Status Cancel(int64_t organizationID, int64_t id);
  util::Status Reject(int64_t organizationID, int64_t id,
                      std::string_view reason);
  util::Status ApproveTx(database::Tx& tx, int64_t organizationID, int64_t id,
                         int64_t approverID);

  // The user's name, read through `executor` (a transaction's connection
  // while one is open).
  static util::Result<std::string> GetApproverName(database::Executor& executor,
                                                   int64_t userID);

 private:
  util::Result<model::MaterialApplication> Read(database::Executor& executor,
                                                int64_t organizationID,
                                                int64_t id, bool lock);

  database::Pool& db_;
};

}  // namespace repository
