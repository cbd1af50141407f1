#pragma once

#include "database/row.h"
#include "model/material.h"
#include "util/error.h"

namespace repository {

// The columns of a material as every read selects them, in the order
// ScanMaterial takes them.
inline constexpr char kSelectMaterial[] =
    "SELECT id, organization_id, material_code, name, material_image, spec, "
    "manufacturer_model, category_id, base_unit_id, unit, status, version, "
    "created_at, updated_at";

util::Status ScanMaterial(const database::Row& row, model::Material& m);

}  // namespace repository
