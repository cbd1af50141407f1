#pragma once

// The storage shared by inbound and outbound orders: a header row with its
// number, line rows, and the reads that join lines to the organization's
// materials. `Table` names the tables, columns and record fields of one
// kind (see repository/inbound.h).
//
// Line rows go with their order (the foreign key cascades); every read of
// lines joins the order as well, so lines of a deleted order are never read.

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/executor.h"
#include "database/param.h"
#include "database/pool.h"
#include "database/row.h"
#include "database/tx.h"
#include "model/inventory.h"
#include "repository/list_order.h"
#include "repository/page_query.h"
#include "util/error.h"

namespace repository {

template <typename Table>
class OrderStore {
 public:
  using Order = typename Table::Order;
  using Item = typename Table::Item;
  using Record = typename Table::Record;

  struct Page {
    std::vector<Order> Items;
    int64_t Total = 0;
  };

  // What the order list sorts by: the number (made of the id) and the order
  // date; the id breaks ties.
  static constexpr SortColumn kSortColumns[] = {{"number", "id"},
                                                {"date", Table::kDate}};

  explicit OrderStore(database::Pool& db) : db_(db) {}

  // Inserts the header, stores its number, then the lines in list order;
  // fills the ids, the number and each line's order id.
  util::Status CreateTx(database::Tx& tx, Order& order) {
    auto inserted = tx.Exec(
        Statements().insert_order, order.OrganizationID, order.WarehouseID,
        order.LocationID, order.*Table::kOrderDate, order.Operator,
        order.Handler, order.*Table::kOrderParty, order.Remark);
    if (!inserted) return util::Unexpected(inserted.error());
    order.ID = inserted->last_insert_id;
    order.*Table::kOrderNumber = model::OrderNo(Table::kPrefix, order.ID);
    if (auto numbered = tx.Exec(Statements().set_number,
                                order.*Table::kOrderNumber, order.ID);
        !numbered) {
      return util::Unexpected(numbered.error());
    }
    for (Item& item : order.Items) {
      auto line = tx.Exec(Statements().insert_item, order.ID, item.MaterialID,
                          item.Quantity);
      if (!line) return util::Unexpected(line.error());
      item.ID = line->last_insert_id;
      item.*Table::kItemOrder = order.ID;
    }
    return {};
  }

  // The order with its lines; database::ErrNoRows when the organization has
  // no such order.
  util::Result<Order> GetByID(int64_t organizationID, int64_t id) {
    return getByID(db_, organizationID, id, false);
  }
  // The same inside the transaction, the order row locked.
  util::Result<Order> GetByIDForUpdateTx(database::Tx& tx,
                                         int64_t organizationID, int64_t id) {
    return getByID(tx, organizationID, id, true);
  }
  // The same inside the transaction without a lock: it sees the
  // transaction's own changes.
  util::Result<Order> GetByIDTx(database::Tx& tx, int64_t organizationID,
                                int64_t id) {
    return getByID(tx, organizationID, id, false);
  }

  // Newest first unless `order` names a column, without lines. A non-empty
  // `search` matches the handler or the party with LIKE, its own % and _
  // acting as wildcards.
  util::Result<Page> List(int64_t organizationID, std::string_view search,
                          int64_t limit, int64_t offset,
                          const ListOrder& order) {
    std::vector<database::Param> params{organizationID};
    std::string_view where = Statements().list_where;
    if (!search.empty()) {
      std::string pattern = fmt::format("%{}%", search);
      params.emplace_back(pattern);
      params.emplace_back(pattern);
      where = Statements().list_where_search;
    }
    auto rows = QueryPage(db_, Statements().select_order, where,
                          OrderByClause(order, "id", "ORDER BY id DESC"),
                          std::move(params), limit, offset);
    if (!rows) return util::Unexpected(rows.error());
    auto orders = database::ScanAll<Order>(rows->Rows, ScanOrder);
    if (!orders) return util::Unexpected(orders.error());
    for (Order& order : *orders) order.Status = model::kOrderStatusCompleted;
    return Page{std::move(*orders), rows->Total};
  }

  // Every line of the material in the organization's orders, newest first.
  util::Result<std::vector<Record>> GetByMaterialID(int64_t organizationID,
                                                    int64_t materialID) {
    auto rows = db_.Query(Statements().by_material, materialID, organizationID);
    if (!rows) return util::Unexpected(rows.error());
    return database::ScanAll<Record>(*rows, [](const database::Row& row,
                                               Record& r) {
      auto scanned = row.Scan(r.ID, r.*Table::kRecordOrder, r.Handler,
                              r.*Table::kRecordParty, r.Quantity, r.CreatedAt);
      r.*Table::kRecordNumber =
          model::OrderNo(Table::kPrefix, r.*Table::kRecordOrder);
      return scanned;
    });
  }

  // Rewrites the header fields the kind lets a change write and replaces
  // every line; database::ErrNoRows when the order is not the
  // organization's.
  template <typename Request>
  util::Status UpdateTx(database::Tx& tx, int64_t organizationID, int64_t id,
                        const Request& req) {
    auto found = tx.QueryRow(Statements().find, organizationID, id);
    if (!found) return util::Unexpected(found.error());
    std::vector<database::Param> header = Table::HeaderValues(req);
    header.emplace_back(organizationID);
    header.emplace_back(id);
    if (auto updated = tx.Exec(Statements().update_header, header); !updated) {
      return util::Unexpected(updated.error());
    }
    if (auto cleared = tx.Exec(Statements().delete_items, id); !cleared) {
      return util::Unexpected(cleared.error());
    }
    for (const auto& line : *req.Items) {
      auto inserted =
          tx.Exec(Statements().insert_item, id, line.MaterialID, line.Quantity);
      if (!inserted) return util::Unexpected(inserted.error());
    }
    return {};
  }

  util::Status DeleteTx(database::Tx& tx, int64_t organizationID, int64_t id) {
    auto deleted = tx.Exec(Statements().delete_order, organizationID, id);
    if (!deleted) return util::Unexpected(deleted.error());
    return {};
  }

 private:
  struct Sql {
    std::string insert_order, set_number, insert_item, select_order, by_id,
        load_items, list_where, list_where_search, by_material, find,
        update_header, delete_items, delete_order;
  };

  static const Sql& Statements() {
    static const Sql sql = [] {
      const std::string_view o = Table::kOrders, i = Table::kItems,
                             key = Table::kOrderKey, party = Table::kParty;
      Sql s;
      s.insert_order = fmt::format(
          "INSERT INTO {} (organization_id, warehouse_id, location_id, {}, "
          "operator, handler, {}, remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          o, Table::kDate, party);
      s.set_number =
          fmt::format("UPDATE {} SET {} = ? WHERE id = ?", o, Table::kNumber);
      s.insert_item = fmt::format(
          "INSERT INTO {} ({}, material_id, quantity) VALUES (?, ?, ?)", i,
          key);
      s.select_order = fmt::format(
          "SELECT id, COALESCE({0}, CONCAT('{1}-', LPAD(id, 8, '0'))), "
          "COALESCE(operator, ''), {2}, handler, {3}, COALESCE(remark, ''), "
          "organization_id, warehouse_id, location_id, created_at, updated_at",
          Table::kNumber, Table::kPrefix, Table::kDate, party);
      s.by_id = fmt::format("{} FROM {} WHERE id = ? AND organization_id = ?",
                            s.select_order, o);
      s.load_items = fmt::format(
          "SELECT i.id, i.{2}, i.material_id, i.quantity, m.material_code, "
          "m.name, m.status, m.spec, m.unit FROM {1} i JOIN {0} o ON o.id = "
          "i.{2} JOIN "
          "materials m ON m.id = i.material_id AND m.organization_id = "
          "o.organization_id WHERE i.{2} = ?",
          o, i, key);
      s.list_where = fmt::format("FROM {} WHERE organization_id = ?", o);
      s.list_where_search = fmt::format("{} AND (handler LIKE ? OR {} LIKE ?)",
                                        s.list_where, party);
      s.by_material = fmt::format(
          "SELECT i.id, i.{2}, o.handler, o.{3}, i.quantity, i.created_at "
          "FROM {1} i JOIN {0} o ON i.{2} = o.id JOIN materials m ON "
          "i.material_id = m.id AND m.organization_id = o.organization_id "
          "WHERE i.material_id = ? AND o.organization_id = ? ORDER BY i.id "
          "DESC",
          o, i, key, party);
      s.find = fmt::format(
          "SELECT id FROM {} WHERE organization_id = ? AND id = ?", o);
      s.update_header =
          fmt::format("UPDATE {} SET {} WHERE organization_id = ? AND id = ?",
                      o, Table::kHeaderAssignments);
      s.delete_items = fmt::format("DELETE FROM {} WHERE {} = ?", i, key);
      s.delete_order =
          fmt::format("DELETE FROM {} WHERE organization_id = ? AND id = ?", o);
      return s;
    }();
    return sql;
  }

  static util::Status ScanOrder(const database::Row& row, Order& o) {
    return row.Scan(o.ID, o.*Table::kOrderNumber, o.Operator,
                    o.*Table::kOrderDate, o.Handler, o.*Table::kOrderParty,
                    o.Remark, o.OrganizationID, o.WarehouseID, o.LocationID,
                    o.CreatedAt, o.UpdatedAt);
  }

  // Reads the lines on the same executor as the order.
  static util::Result<Order> getByID(database::Executor& executor,
                                     int64_t organizationID, int64_t id,
                                     bool lock) {
    static const std::string locking = Statements().by_id + " FOR UPDATE";
    auto row = executor.QueryRow(lock ? locking : Statements().by_id, id,
                                 organizationID);
    if (!row) return util::Unexpected(row.error());
    Order order;
    if (auto scanned = ScanOrder(*row, order); !scanned) {
      return util::Unexpected(scanned.error());
    }
    auto rows = executor.Query(Statements().load_items, id);
    if (!rows) return util::Unexpected(rows.error());
    auto items = database::ScanAll<Item>(*rows, [](const database::Row& r,
                                                   Item& item) {
      return r.Scan(item.ID, item.*Table::kItemOrder, item.MaterialID,
                    item.Quantity, item.MaterialCode, item.MaterialName,
                    item.MaterialStatus, item.MaterialSpec, item.MaterialUnit);
    });
    if (!items) return util::Unexpected(items.error());
    order.Items = std::move(*items);
    order.Status = model::kOrderStatusCompleted;
    return order;
  }

  database::Pool& db_;
};

}  // namespace repository
