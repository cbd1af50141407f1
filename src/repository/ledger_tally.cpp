#include "repository/ledger_tally.h"

#include <fmt/format.h>

#include <bit>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database/param.h"

namespace repository {
namespace {

constexpr int kOrganizationSlots = 4;

// Statements for 1, 2, 4, ... rows, so that every size shares a few cached
// statements: the rows are padded with zero changes to the last key, which
// the same statement has just written.
std::string RowsOf(std::string_view row, size_t count) {
  std::string rows;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) rows += ", ";
    rows += row;
  }
  return rows;
}

}  // namespace

LedgerTally::LedgerTally()
    : slot_(static_cast<int>(
          std::hash<std::thread::id>{}(std::this_thread::get_id()) %
          kOrganizationSlots)) {}

void LedgerTally::Added(const model::StockLog& log) {
  record(log.OrganizationID, log.ID, log.MaterialID, 1,
         log.Type == model::kStockLogIn ? log.Quantity : -log.Quantity);
}

void LedgerTally::Removed(int64_t organizationID, int64_t logID,
                          int64_t materialID, std::string_view type,
                          int64_t quantity) {
  record(organizationID, logID, materialID, -1,
         type == model::kStockLogIn ? -quantity : quantity);
}

void LedgerTally::record(int64_t organizationID, int64_t logID,
                         int64_t materialID, int64_t count, int64_t net) {
  Change& material =
      materials_[{organizationID, materialID, logID / kMaterialLogBlock}];
  material.count += count;
  material.net += net;
  organizations_[{organizationID, logID / kOrganizationLogBlock}] += count;
}

util::Status LedgerTally::Run(database::Tx& tx) {
  if (materials_.empty()) return {};
  size_t material_rows = std::bit_ceil(materials_.size());
  std::vector<database::Param> params;
  params.reserve(material_rows * 5);
  for (const auto& [key, change] : materials_) {
    const auto& [organization, material, block] = key;
    params.insert(params.end(),
                  {organization, material, block, change.count, change.net});
  }
  const auto& last_material = materials_.rbegin()->first;
  for (size_t i = materials_.size(); i < material_rows; ++i) {
    const auto& [organization, material, block] = last_material;
    params.insert(params.end(),
                  {organization, material, block, int64_t{0}, int64_t{0}});
  }
  auto materials = tx.Exec(
      fmt::format("INSERT INTO stock_log_material_blocks (organization_id, "
                  "material_id, block, log_count, net_quantity) VALUES {} ON "
                  "DUPLICATE KEY UPDATE log_count = log_count + "
                  "VALUES(log_count), net_quantity = net_quantity + "
                  "VALUES(net_quantity)",
                  RowsOf("(?, ?, ?, ?, ?)", material_rows)),
      params);
  if (!materials) return util::Unexpected(materials.error());

  size_t organization_rows = std::bit_ceil(organizations_.size());
  params.clear();
  for (const auto& [key, count] : organizations_) {
    params.insert(params.end(), {key.first, key.second, int64_t{slot_}, count});
  }
  const auto& last_organization = organizations_.rbegin()->first;
  for (size_t i = organizations_.size(); i < organization_rows; ++i) {
    params.insert(params.end(),
                  {last_organization.first, last_organization.second,
                   int64_t{slot_}, int64_t{0}});
  }
  auto organizations = tx.Exec(
      fmt::format("INSERT INTO stock_log_blocks (organization_id, block, "
                  "slot, log_count) VALUES {} ON DUPLICATE KEY UPDATE "
                  "log_count = log_count + VALUES(log_count)",
                  RowsOf("(?, ?, ?, ?)", organization_rows)),
      params);
  if (!organizations) return util::Unexpected(organizations.error());
  return {};
}

}  // namespace repository
