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
  // Summed per category first, so that only those few rows find their
  // major category.
  auto rows = db_.Query(
      "SELECT mc.id, IFNULL(mc.code, ''), IFNULL(mc.name, ''), "
      "SUM(per_category.total) AS total FROM (SELECT m.category_id, "
      "SUM(ib.on_hand) AS total FROM inventory_balances ib JOIN materials m ON "
      "m.id = ib.material_id AND m.organization_id = ib.organization_id WHERE "
      "ib.organization_id = ? AND m.status <> 'obsolete' GROUP BY "
      "m.category_id) per_category "
      "LEFT JOIN material_categories c ON c.id = per_category.category_id "
      "LEFT JOIN material_categories mc ON mc.id = COALESCE(c.parent_id, c.id) "
      "GROUP BY mc.id, mc.code, mc.name ORDER BY total DESC, mc.code",
      organizationID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::CategoryStock>(
      *rows, [](const database::Row& row, model::CategoryStock& s) {
        return row.Scan(s.CategoryID, s.CategoryCode, s.CategoryName,
                        s.TotalOnHand);
      });
}

util::Result<std::vector<QuarterMovement>> DashboardRepo::MovementsPerQuarter(
    int64_t organizationID, int64_t sinceQuarter) {
  // The slots of a quarter arrive one after the other; the caller adds them.
  auto rows = db_.Query(
      "SELECT quarter, inbound, outbound FROM stock_log_quarters WHERE "
      "organization_id = ? AND quarter >= ?",
      organizationID, sinceQuarter);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<QuarterMovement>(
      *rows, [](const database::Row& row, QuarterMovement& q) {
        return row.Scan(q.Quarter, q.Inbound, q.Outbound);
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
