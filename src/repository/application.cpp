#include "repository/application.h"

#include <fmt/format.h>

namespace repository {

util::Status ApplicationRepository::CheckApplicationSchema() {
  struct RequiredColumn {
    const char* table;
    const char* column;
  };
  constexpr RequiredColumn kRequired[] = {
      {"material_applications", "organization_id"}};
  for (const RequiredColumn& required : kRequired) {
    auto row = db_.QueryRow(
        "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = "
        "DATABASE() AND table_name = ? AND column_name = ?",
        required.table, required.column);
    if (!row) return util::Unexpected(row.error());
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

}  // namespace repository
