/*
 * Supplies the dashboard's figures for one organization: active materials, stock by major
 * category, and movements by quarter and by day. Stock and quarters come from tables of running
 * sums, so they read few rows, while the daily figures are summed from the stock log itself. Each
 * method is one query on the pool and depends on no other.
 */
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

// Each category is credited to its parent, or to itself when it has none: 30 and 20 in two
// children of one parent give one row of 50. Tally category 0 stands for materials without a
// category; NULLIF and `<=>` match it to their NULL, and the left joins keep it with empty code
// and name. The organization is bound twice, for the tallies and for the EXISTS check.
util::Result<std::vector<model::CategoryStock>>
DashboardRepo::StockByMajorCategory(int64_t organizationID) {
  // From the writers' tallies. A category counts while a material of it
  // that is not obsolete has a balance row: only a tally that sums to zero
  // needs to look for one.
  auto rows = db_.Query(
      "SELECT mc.id, IFNULL(mc.code, ''), IFNULL(mc.name, ''), "
      "SUM(per_category.total) AS total FROM (SELECT t.category_id, "
      "SUM(t.on_hand) AS total FROM stock_category_tallies t WHERE "
      "t.organization_id = ? GROUP BY t.category_id HAVING total <> 0 OR "
      "EXISTS (SELECT 1 FROM materials m JOIN inventory_balances ib ON "
      "ib.organization_id = m.organization_id AND ib.material_id = m.id WHERE "
      "m.organization_id = ? AND m.category_id <=> NULLIF(t.category_id, 0) "
      "AND m.status <> 'obsolete')) per_category "
      "LEFT JOIN material_categories c ON c.id = per_category.category_id "
      "LEFT JOIN material_categories mc ON mc.id = COALESCE(c.parent_id, c.id) "
      "GROUP BY mc.id, mc.code, mc.name ORDER BY total DESC, mc.code",
      organizationID, organizationID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::CategoryStock>(
      *rows, [](const database::Row& row, model::CategoryStock& s) {
        return row.Scan(s.CategoryID, s.CategoryCode, s.CategoryName,
                        s.TotalOnHand);
      });
}

// A quarter without log rows is absent from the result, and no order is promised.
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

// The offset is added before the date is cut off, so days follow local time: with 480 minutes, a
// row stored at 17:30 falls on the next day at 01:30. `since` is compared with the stored time
// unshifted, so it must be the instant of a local midnight for the first day to be whole. Days
// without movements are absent.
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
