/*
 * Copies one row selected with kSelectMaterial into a material; values are matched by position, so
 * both lists must change together.
 */
#include "repository/material_row.h"

namespace repository {

util::Status ScanMaterial(const database::Row& row, model::Material& m) {
  return row.Scan(m.ID, m.OrganizationID, m.MaterialCode, m.Name,
                  m.MaterialImage, m.Spec, m.ManufacturerModel, m.CategoryID,
                  m.BaseUnitID, m.Unit, m.Status, m.Version, m.CreatedAt,
                  m.UpdatedAt);
}

}  // namespace repository
