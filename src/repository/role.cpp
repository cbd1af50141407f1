#include "repository/role.h"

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

}  // namespace repository
