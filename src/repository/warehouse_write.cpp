/*
 * Writes warehouses and their locations with one SQL statement per call, tied to an organization,
 * so that an id belonging to another organization matches no row. The inserts turn duplicate-key
 * errors into the repository's own kinds and store the generated id in the model passed in. The
 * updates go through a helper that expects a row to be hit.
 */
#include "database/errors.h"
#include "repository/warehouse.h"

namespace repository {

util::Status WarehouseRepository::Create(model::Warehouse& warehouse) {
  auto result = db_.Exec(
      "INSERT INTO warehouses (organization_id, code, name, status) VALUES "
      "(?, ?, ?, ?)",
      warehouse.OrganizationID, warehouse.Code, warehouse.Name,
      warehouse.Status);
  if (!result) {
    return util::Unexpected(
        database::translateDuplicate(result.error(), ErrDuplicateWarehouse));
  }
  warehouse.ID = result->last_insert_id;
  return {};
}

util::Status WarehouseRepository::Update(const model::Warehouse& warehouse) {
  // The code is not in the SET list, so a changed `Code` in the model is ignored.
  return database::execExpectingRow(
      db_,
      "UPDATE warehouses SET name = ?, status = ? WHERE id = ? AND "
      "organization_id = ?",
      warehouse.Name, warehouse.Status, warehouse.ID, warehouse.OrganizationID);
}

util::Status WarehouseRepository::CreateLocation(
    model::WarehouseLocation& location, int64_t organizationID) {
  // Selecting from `warehouses` checks the owner within the insert itself: a foreign or unknown
  // warehouse yields no row to insert.
  auto result = db_.Exec(
      "INSERT INTO warehouse_locations (warehouse_id, code, name, status) "
      "SELECT id, ?, ?, ? FROM warehouses WHERE id = ? AND organization_id = ?",
      location.Code, location.Name, location.Status, location.WarehouseID,
      organizationID);
  if (!result) {
    return util::Unexpected(
        database::translateDuplicate(result.error(), ErrDuplicateLocation));
  }
  // Inserting nothing is no SQL error, so this must be tested before the id is read.
  if (result->affected_rows == 0) {
    return util::Unexpected(util::Error(ErrWarehouseNotFound));
  }
  location.ID = result->last_insert_id;
  return {};
}

util::Status WarehouseRepository::UpdateLocation(
    const model::WarehouseLocation& location, int64_t organizationID) {
  // The join brings in the organization, which the location is matched by only through its
  // warehouse.
  return database::execExpectingRow(
      db_,
      "UPDATE warehouse_locations l JOIN warehouses w ON w.id = "
      "l.warehouse_id SET l.name = ?, l.status = ? WHERE l.id = ? AND "
      "w.organization_id = ?",
      location.Name, location.Status, location.ID, organizationID);
}

}  // namespace repository
