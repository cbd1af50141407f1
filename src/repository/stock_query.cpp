#include "repository/stock_query.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "database/placeholders.h"
#include "database/row.h"
#include "repository/ledger_tally.h"
#include "repository/page_query.h"

namespace repository {
namespace {

// One row per material: its total on hand and its warning setting. A rule
// counts when it is for the warehouse of one of the material's balance rows.
constexpr char kSummaryColumns[] =
    "SELECT m.id, m.material_code, m.name, m.spec, m.unit, "
    "COALESCE(SUM(ib.on_hand), 0), COALESCE(MAX(swr.minimum_available), 0), "
    "COALESCE(MAX(swr.enabled), FALSE), MAX(swr.material_id) IS NOT NULL, "
    "IFNULL(pc.code, ''), IFNULL(c.code, '') ";

constexpr char kSummaryJoins[] =
    "LEFT JOIN inventory_balances ib ON ib.material_id = m.id AND "
    "ib.organization_id = m.organization_id "
    "LEFT JOIN stock_warning_rules swr ON swr.organization_id = "
    "ib.organization_id AND swr.warehouse_id = ib.warehouse_id AND "
    "swr.material_id = m.id "
    "LEFT JOIN material_categories c ON c.id = m.category_id "
    "LEFT JOIN material_categories pc ON pc.id = c.parent_id ";

constexpr char kSummaryGroup[] =
    " GROUP BY m.id, m.material_code, m.name, m.spec, m.unit, pc.code, c.code";

// Materials that are not obsolete and have moved at least once (a balance
// row holding 0 counts); `{}` is one of the two tests below.
constexpr char kListedMaterials[] =
    "WHERE m.organization_id = ? AND m.status <> 'obsolete' AND {}";
// For a count or a sorted page, which visit every material: the optimizer
// makes a semi-join of it, collecting the organization's balances once.
constexpr char kHasBalances[] =
    "EXISTS (SELECT 1 FROM inventory_balances ib2 WHERE ib2.material_id = "
    "m.id AND ib2.organization_id = m.organization_id)";
// For a page in id order, which stops after its rows: a scalar probe is
// never made a semi-join, so only the materials visited are probed.
constexpr char kHasBalancesProbe[] =
    "(SELECT 1 FROM inventory_balances ib2 WHERE ib2.material_id = m.id AND "
    "ib2.organization_id = m.organization_id LIMIT 1) = 1";

// The low materials `m`, that are not obsolete, by the same rule as the
// service's classification: an enabled rule and a total at or below it.
// Takes the organization twice. Only a material with an enabled rule can be
// low, so only those are summed, from the balances' covering index.
constexpr char kLowMaterials[] =
    "FROM (SELECT ib.organization_id, ib.material_id FROM inventory_balances "
    "ib LEFT JOIN stock_warning_rules swr ON swr.organization_id = "
    "ib.organization_id AND swr.warehouse_id = ib.warehouse_id AND "
    "swr.material_id = ib.material_id WHERE ib.organization_id = ? AND "
    "ib.material_id IN (SELECT swr2.material_id FROM stock_warning_rules swr2 "
    "WHERE swr2.organization_id = ? AND swr2.enabled) GROUP BY "
    "ib.organization_id, ib.material_id HAVING COALESCE(MAX(swr.enabled), "
    "FALSE) = TRUE AND COALESCE(SUM(ib.on_hand), 0) <= "
    "COALESCE(MAX(swr.minimum_available), 0)) low JOIN materials m ON m.id = "
    "low.material_id AND m.organization_id = low.organization_id AND m.status "
    "<> 'obsolete'";

constexpr char kSignedQuantity[] =
    "CASE WHEN type = 'in' THEN quantity ELSE -quantity END";

// A page of logs whose ids `page` picks; the rows are read only for them,
// not for the ones skipped on the way to a deep page.
constexpr char kSelectLogPage[] =
    "SELECT s.id, s.material_id, s.type, s.quantity, s.related_order_type, "
    "s.related_order_id, s.created_at, IFNULL(m.material_code, ''), "
    "IFNULL(m.name, '') FROM (SELECT id FROM stock_logs WHERE {} ORDER BY id "
    "{} LIMIT ? OFFSET ?) page JOIN stock_logs s ON s.id = page.id LEFT JOIN "
    "materials m ON m.id = s.material_id ORDER BY s.id {}";

// A row of kSummaryColumns, followed by `extra` columns.
template <typename... Extra>
util::Status ScanStock(const database::Row& row, model::Stock& s,
                       Extra&... extra) {
  return row.Scan(s.MaterialID, s.MaterialCode, s.Name, s.Spec, s.Unit,
                  s.TotalOnHand, s.WarningStock, s.WarningEnabled,
                  s.WarningConfigured, s.MajorCategory, s.MinorCategory,
                  extra...);
}

util::Status ScanLog(const database::Row& row, model::StockLogEntry& log) {
  return row.Scan(log.ID, log.MaterialID, log.Type, log.Quantity,
                  log.RelatedOrderType, log.RelatedOrderID, log.CreatedAt,
                  log.MaterialCode, log.MaterialName);
}

// A count, then the page: `page_sql` takes `params` followed by limit and
// offset.
template <typename Page, typename Scan>
util::Result<Page> CountAndPage(database::Executor& executor,
                                std::string_view count_sql,
                                std::string_view page_sql,
                                std::vector<database::Param> params,
                                int64_t limit, int64_t offset, Scan scan) {
  auto total = QueryCount(executor, count_sql, params);
  if (!total) return util::Unexpected(total.error());
  params.emplace_back(limit);
  params.emplace_back(offset);
  auto rows = executor.Query(page_sql, params);
  if (!rows) return util::Unexpected(rows.error());
  using Item = typename decltype(Page::Items)::value_type;
  auto items = database::ScanAll<Item>(*rows, scan);
  if (!items) return util::Unexpected(items.error());
  return Page{.Items = std::move(*items), .Total = *total};
}

util::Decimal SignedChange(const model::StockLogEntry& log) {
  util::Decimal change = util::Decimal::FromInt(log.Quantity);
  return log.Type == model::kStockLogIn ? change : -change;
}

struct BlockTally {
  int64_t block = 0;
  int64_t count = 0;
  int64_t net = 0;
};

// Where an offset falls among tally blocks taken in page order.
struct BlockPosition {
  int64_t total = 0;
  bool found = false;  // false: the offset is past the last log
  int64_t block = 0;
  int64_t countBefore = 0;  // logs in the blocks before it
  int64_t netBefore = 0;    // their net movement
};

util::Result<std::vector<BlockTally>> ReadBlocks(
    database::Tx& tx, std::string_view sql,
    std::vector<database::Param> params) {
  auto rows = tx.Query(sql, params);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<BlockTally>(
      *rows, [](const database::Row& row, BlockTally& tally) {
        return row.Scan(tally.block, tally.count, tally.net);
      });
}

BlockPosition Locate(const std::vector<BlockTally>& blocks, int64_t offset) {
  BlockPosition position;
  for (const BlockTally& tally : blocks) position.total += tally.count;
  for (const BlockTally& tally : blocks) {
    if (position.countBefore + tally.count > offset) {
      position.found = true;
      position.block = tally.block;
      return position;
    }
    position.countBefore += tally.count;
    position.netBefore += tally.net;
  }
  return position;
}

util::Result<std::unordered_map<int64_t, util::Decimal>> SumByMaterial(
    database::Executor& executor, std::string_view sql,
    std::span<const database::Param> params) {
  auto rows = executor.Query(sql, params);
  if (!rows) return util::Unexpected(rows.error());
  std::unordered_map<int64_t, util::Decimal> sums;
  for (const database::Row& row : *rows) {
    int64_t material = 0;
    util::Decimal sum;
    if (auto scanned = row.Scan(material, sum); !scanned) {
      return util::Unexpected(scanned.error());
    }
    sums[material] = sum;
  }
  return sums;
}

// The number of materials the low-stock list holds; takes the organization
// twice.
const std::string& WarningCountSQL() {
  static const std::string sql =
      std::string("SELECT COUNT(*) ") + kLowMaterials;
  return sql;
}

}  // namespace

util::Result<StockPage> StockQueryRepo::GetAllStock(
    int64_t organizationID, std::string_view search, std::string_view category,
    int64_t limit, int64_t offset, const ListOrder& order) {
  std::string filters;
  std::vector<database::Param> params{organizationID};
  if (!search.empty()) {
    filters += " AND (m.material_code LIKE ? OR m.name LIKE ?)";
    std::string pattern = fmt::format("%{}%", search);
    params.emplace_back(pattern);
    params.emplace_back(std::move(pattern));
  }
  // Categories are joined only to filter by them; the rows find theirs below.
  std::string from = "FROM materials m ";
  if (!category.empty()) {
    filters += " AND pc.code = ?";
    params.emplace_back(category);
    from +=
        "LEFT JOIN material_categories c ON c.id = m.category_id LEFT JOIN "
        "material_categories pc ON pc.id = c.parent_id ";
  }
  auto from_where = [&](std::string_view has_balances) {
    return fmt::format("{}{}{}", from,
                       fmt::format(kListedMaterials, has_balances), filters);
  };
  // The page's materials first, so that only they are aggregated; the
  // aggregated rows then take the page's order again.
  std::string order_by = OrderByClause(order, "m.id", "ORDER BY m.id");
  std::string page_sql = fmt::format(
      "{}FROM (SELECT m.id {} {} LIMIT ? OFFSET ?) page JOIN "
      "materials m ON m.id = page.id {}{} {}",
      kSummaryColumns,
      from_where(order.column == nullptr ? kHasBalancesProbe : kHasBalances),
      order_by, kSummaryJoins, kSummaryGroup, order_by);
  std::string count_sql =
      fmt::format("SELECT COUNT(*) {}", from_where(kHasBalances));
  return CountAndPage<StockPage>(db_, count_sql, page_sql, std::move(params),
                                 limit, offset, ScanStock<>);
}

util::Result<model::Stock> StockQueryRepo::GetByMaterialID(
    int64_t organizationID, int64_t materialID) {
  static const std::string sql = fmt::format(
      "{}FROM materials m {}WHERE m.organization_id = ? AND m.id "
      "= ?{}",
      kSummaryColumns, kSummaryJoins, kSummaryGroup);
  auto row = db_.QueryRow(sql, organizationID, materialID);
  if (!row) return util::Unexpected(row.error());
  model::Stock stock;
  if (auto scanned = ScanStock(*row, stock); !scanned) {
    return util::Unexpected(scanned.error());
  }
  return stock;
}

util::Result<StockPage> StockQueryRepo::GetWarningStock(
    int64_t organizationID, int64_t limit, int64_t offset,
    const ListOrder& order) {
  // The page's materials first, so that only they get their names and
  // categories; their rows then take the page's order again. Every low
  // material is found to order them anyway, so the page's rows carry how
  // many there are.
  std::string order_by = OrderByClause(order, "m.id", "ORDER BY m.id");
  std::string page_sql = fmt::format(
      "{}, page.listed FROM (SELECT m.id, COUNT(*) OVER () AS listed {} {} "
      "LIMIT ? OFFSET ?) page JOIN materials m ON m.id = page.id {}{}, "
      "page.listed {}",
      kSummaryColumns, kLowMaterials, order_by, kSummaryJoins, kSummaryGroup,
      order_by);
  auto rows =
      db_.Query(page_sql, organizationID, organizationID, limit, offset);
  if (!rows) return util::Unexpected(rows.error());
  StockPage page;
  for (const database::Row& row : *rows) {
    model::Stock& stock = page.Items.emplace_back();
    if (auto scanned = ScanStock(row, stock, page.Total); !scanned) {
      return util::Unexpected(scanned.error());
    }
  }
  // A page past the end carries no count.
  if (page.Items.empty() && offset > 0) {
    auto total = CountWarningStock(organizationID);
    if (!total) return util::Unexpected(total.error());
    page.Total = *total;
  }
  return page;
}

util::Result<int64_t> StockQueryRepo::CountWarningStock(
    int64_t organizationID) {
  const database::Param params[] = {organizationID, organizationID};
  return QueryCount(db_, WarningCountSQL(), params);
}

util::Result<StockLogPage> StockQueryRepo::GetLogsByMaterialIDTx(
    database::Tx& tx, int64_t organizationID, int64_t materialID, int64_t limit,
    int64_t offset) {
  auto blocks = ReadBlocks(
      tx,
      "SELECT block, log_count, net_quantity FROM stock_log_material_blocks "
      "WHERE organization_id = ? AND material_id = ? ORDER BY block",
      {organizationID, materialID});
  if (!blocks) return util::Unexpected(blocks.error());
  BlockPosition position = Locate(*blocks, offset);
  StockLogPage page{.Items = {}, .Total = position.total};
  if (!position.found) return page;

  static const std::string page_sql = fmt::format(
      kSelectLogPage, "organization_id = ? AND material_id = ? AND id >= ?",
      "ASC", "ASC");
  const int64_t block_start = position.block * kMaterialLogBlock;
  auto rows = tx.Query(page_sql, organizationID, materialID, block_start, limit,
                       offset - position.countBefore);
  if (!rows) return util::Unexpected(rows.error());
  auto items = database::ScanAll<model::StockLogEntry>(*rows, ScanLog);
  if (!items) return util::Unexpected(items.error());
  page.Items = std::move(*items);
  if (page.Items.empty()) return page;

  // The running balance starts from the net of every movement before the
  // page: whole blocks from the tallies, the rest of its block from the logs.
  util::Decimal balance = util::Decimal::FromInt(position.netBefore);
  if (offset > position.countBefore) {
    static const std::string sql = fmt::format(
        "SELECT COALESCE(SUM({}), 0) FROM stock_logs WHERE organization_id = "
        "? AND material_id = ? AND id >= ? AND id < ?",
        kSignedQuantity);
    auto row = tx.QueryRow(sql, organizationID, materialID, block_start,
                           page.Items.front().ID);
    if (!row) return util::Unexpected(row.error());
    util::Decimal rest;
    if (auto scanned = row->Scan(rest); !scanned) {
      return util::Unexpected(scanned.error());
    }
    balance = balance + rest;
  }
  for (model::StockLogEntry& log : page.Items) {
    balance = balance + SignedChange(log);
    log.RunningBalance = balance;
  }
  return page;
}

util::Result<StockLogPage> StockQueryRepo::GetAllLogsWithBalanceTx(
    database::Tx& tx, int64_t organizationID, int64_t limit, int64_t offset) {
  // Newest first: the blocks from the last.
  auto blocks =
      ReadBlocks(tx,
                 "SELECT block, CAST(SUM(log_count) AS SIGNED), 0 FROM "
                 "stock_log_blocks WHERE organization_id = ? GROUP "
                 "BY block ORDER BY block DESC",
                 {organizationID});
  if (!blocks) return util::Unexpected(blocks.error());
  BlockPosition position = Locate(*blocks, offset);
  util::Result<StockLogPage> page =
      StockLogPage{.Items = {}, .Total = position.total};
  if (!position.found) return page;

  static const std::string page_sql = fmt::format(
      kSelectLogPage, "organization_id = ? AND id < ?", "DESC", "DESC");
  auto rows = tx.Query(page_sql, organizationID,
                       (position.block + 1) * kOrganizationLogBlock, limit,
                       offset - position.countBefore);
  if (!rows) return util::Unexpected(rows.error());
  auto items = database::ScanAll<model::StockLogEntry>(*rows, ScanLog);
  if (!items) return util::Unexpected(items.error());
  page->Items = std::move(*items);
  if (page->Items.empty()) return page;

  std::vector<int64_t> materials;
  for (const model::StockLogEntry& log : page->Items) {
    materials.push_back(log.MaterialID);
  }
  std::ranges::sort(materials);
  materials.erase(std::ranges::unique(materials).begin(), materials.end());
  // Newest first: the oldest row of the page is the last.
  auto balances =
      balancesBeforeTx(tx, organizationID, materials, page->Items.back().ID);
  if (!balances) return util::Unexpected(balances.error());

  for (auto log = page->Items.rbegin(); log != page->Items.rend(); ++log) {
    util::Decimal& balance = (*balances)[log->MaterialID];
    balance = balance + SignedChange(*log);
    log->RunningBalance = balance;
  }
  return page;
}

// The balance before a log is the material's opening balance (today's total
// less the net of all its logs) plus the net of the logs before it, which is
// today's total less the net of the logs from it on.
util::Result<std::unordered_map<int64_t, util::Decimal>>
StockQueryRepo::balancesBeforeTx(database::Tx& tx, int64_t organizationID,
                                 const std::vector<int64_t>& materialIDs,
                                 int64_t fromLogID) {
  std::vector<database::Param> total_params{organizationID};
  std::string ids = database::PaddedIDList(materialIDs, total_params);
  auto totals = SumByMaterial(
      tx,
      fmt::format("SELECT material_id, SUM(on_hand) FROM inventory_balances "
                  "WHERE organization_id = ? AND material_id IN ({}) GROUP BY "
                  "material_id",
                  ids),
      total_params);
  if (!totals) return util::Unexpected(totals.error());

  // The net from the log on: whole blocks after its block from the
  // tallies, the rest of its block from the logs.
  const int64_t block = fromLogID / kMaterialLogBlock;
  std::vector<database::Param> later_params{organizationID};
  database::PaddedIDList(materialIDs, later_params);
  later_params.emplace_back(block);
  auto later = SumByMaterial(
      tx,
      fmt::format("SELECT material_id, SUM(net_quantity) FROM "
                  "stock_log_material_blocks WHERE organization_id = ? AND "
                  "material_id IN ({}) AND block > ? GROUP BY material_id",
                  ids),
      later_params);
  if (!later) return util::Unexpected(later.error());

  std::vector<database::Param> rest_params{organizationID};
  database::PaddedIDList(materialIDs, rest_params);
  rest_params.emplace_back(fromLogID);
  rest_params.emplace_back((block + 1) * kMaterialLogBlock);
  auto rest = SumByMaterial(
      tx,
      fmt::format("SELECT material_id, SUM({}) FROM stock_logs WHERE "
                  "organization_id = ? AND material_id IN ({}) AND id >= ? "
                  "AND id < ? GROUP BY material_id",
                  kSignedQuantity, ids),
      rest_params);
  if (!rest) return util::Unexpected(rest.error());

  std::unordered_map<int64_t, util::Decimal> before;
  for (int64_t material : materialIDs) {
    before[material] =
        (*totals)[material] - (*later)[material] - (*rest)[material];
  }
  return before;
}

util::Result<std::vector<model::InventoryBalanceDetail>>
StockQueryRepo::GetInventoryBalanceDetails(int64_t organizationID,
                                           int64_t materialID) {
  auto rows = db_.Query(
      "SELECT ib.id, ib.organization_id, o.name, ib.warehouse_id, w.name, "
      "ib.location_id, l.name, ib.material_id, ib.on_hand, ib.reserved, "
      "ib.locked, ib.in_transit, ib.updated_at FROM inventory_balances ib "
      "JOIN organizations o ON o.id = ib.organization_id "
      "JOIN warehouses w ON w.id = ib.warehouse_id "
      "JOIN warehouse_locations l ON l.id = ib.location_id "
      "WHERE ib.organization_id = ? AND ib.material_id = ? ORDER BY ib.id",
      organizationID, materialID);
  if (!rows) return util::Unexpected(rows.error());
  return database::ScanAll<model::InventoryBalanceDetail>(
      *rows, [](const database::Row& row, model::InventoryBalanceDetail& d) {
        return row.Scan(d.ID, d.OrganizationID, d.Organization, d.WarehouseID,
                        d.Warehouse, d.LocationID, d.Location, d.MaterialID,
                        d.OnHand, d.Reserved, d.Locked, d.InTransit,
                        d.UpdatedAt);
      });
}

}  // namespace repository
