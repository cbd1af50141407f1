#include "repository/dashboard.h"

#include "database/row.h"
#include "repository/page_query.h"

namespace repository {

util::Result<int64_t> DashboardRepo::CountActiveMaterials(
    int64_t organizationID) {
  const database::Param params[] = {organizationID};
  return QueryCount(db_,
                    "SELECT COUNT(*) FROM materials WHERE organization_id = ? "
                    "AND status = 'active'",
                    params);
}

util::Result<std::vector<model::CategoryStock>>
DashboardRepo::StockByMajorCategory(int64_t organizationID) {
  auto rows = db_.Query(
      "SELECT mc.id, IFNULL(mc.code, ''), IFNULL(mc.name, ''), "
      "SUM(ib.on_hand) AS total FROM inventory_balances ib "
      "JOIN materials m ON m.id = ib.material_id AND m.organization_id = "
      "ib.organization_id "
      "LEFT JOIN material_categories c ON c.id = m.category_id "
      "LEFT JOIN material_categories mc ON mc.id = COALESCE(c.parent_id, c.id) "
      "WHERE ib.organization_id = ? AND m.status <> 'obsolete' "
      "GROUP BY mc.id, mc.code, mc.name ORDER BY total DESC, mc.code",
      organizationID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::CategoryStock>(
      *rows, [](const database::Row& row, model::CategoryStock& s) {
        return row.Scan(s.CategoryID, s.CategoryCode, s.CategoryName,
                        s.TotalOnHand);
      });
}

util::Result<std::vector<model::DailyMovement>> DashboardRepo::MovementsPerDay(
    int64_t organizationID, util::Time since, int utcOffsetMinutes) {
  // Anything but "in" moves stock out, as in the ledger.
  auto rows = db_.Query(
      "SELECT DATE_FORMAT(created_at + INTERVAL ? MINUTE, '%Y-%m-%d') AS day, "
      "SUM(CASE WHEN type = 'in' THEN quantity ELSE 0 END), "
      "SUM(CASE WHEN type = 'in' THEN 0 ELSE quantity END) FROM stock_logs "
      "WHERE organization_id = ? AND created_at >= ? GROUP BY day ORDER BY day",
      utcOffsetMinutes, organizationID, since);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::DailyMovement>(
      *rows, [](const database::Row& row, model::DailyMovement& d) {
        return row.Scan(d.Day, d.Inbound, d.Outbound);
      });
}

}  // namespace repository
